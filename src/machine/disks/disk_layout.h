#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/disks/image_source.h"

namespace pc98::disks {

// The disk inside a container as the drive's BIOS sees it: sectors of one
// size in cylinder-head-sector order, addressed here by byte.
class DiskLayout {
public:
    struct Geometry {
        std::uint32_t sectorBytes = 0, sectorsPerTrack = 0, heads = 0, cylinders = 0;
    };

    // Sectors stored one after another from `dataOffset` of the file.
    static std::shared_ptr<DiskLayout> linear(std::shared_ptr<ImageSource> source, std::uint64_t dataOffset,
                                              Geometry geometry, std::string kind, bool hardDisk);
    // Sectors each where the container's own sector headers put them; a
    // missing sector, or one stored shorter than the disk's sector size,
    // reads as damage.
    struct Slot {
        std::uint64_t fileOffset = 0;
        std::uint32_t stored = 0;  // 0: not on the disk
    };
    static std::shared_ptr<DiskLayout> mapped(std::shared_ptr<ImageSource> source, std::vector<Slot> slots,
                                              Geometry geometry, std::string kind);

    std::uint64_t size() const { return size_; }
    const Geometry& geometry() const { return geometry_; }
    const std::string& kind() const { return kind_; }
    bool hardDisk() const { return hardDisk_; }
    // True when all `count` bytes at `offset` of the disk were read.
    bool read(std::uint64_t offset, void* into, std::size_t count);

private:
    DiskLayout() = default;
    std::shared_ptr<ImageSource> source_;
    Geometry geometry_;
    std::string kind_;
    bool hardDisk_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t dataOffset_ = 0;
    std::vector<Slot> slots_;  // empty for a linear layout
};

struct Recognised {
    bool recognised = false;
    std::string error;
    std::shared_ptr<DiskLayout> disk;
};

// The container by its header, its fields checked against the file's size.
Recognised recogniseContainer(std::shared_ptr<ImageSource> source);

}  // namespace pc98::disks
