#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/disks/disk_layout.h"
#include "machine/volume.h"

namespace pc98::disks {

// The FAT file system of the disk's bytes [start, end), as a volume; nullptr
// with `why` set when there is none or its fields do not fit the disk.
// A 2HD disk of 1024-byte sectors without a usable BPB is taken by its
// media byte FEh and its size, as DOS takes it.
std::unique_ptr<Volume> mountFat(std::shared_ptr<DiskLayout> disk, std::uint64_t start, std::uint64_t end,
                                 std::string describedAs, std::string& why);

}  // namespace pc98::disks
