#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/volume.h"

namespace pc98 {

// A read-only byte source for an image file: the host file, read by pread,
// never mapped writable.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual std::uint64_t size() const = 0;
    // True when all `count` bytes at `offset` were read.
    virtual bool readAt(std::uint64_t offset, void* into, std::size_t count) = 0;
};

struct DiskMount {
    std::vector<std::unique_ptr<Volume>> volumes;
    std::string error;  // one line, without the image's name
    bool recognised = false;
};

// Recognises the container by its content (raw 2HD/2HC/1.44M/2DD, FDI, D88,
// NFD r0/r1, HDI, NHD, THD, HDD), reads the PC-98 partition table of hard
// disks and mounts each FAT partition, in order. `recognised` false: not a
// disk image (the caller tries archives); true with `error` set: a damaged
// image, the error says why in one line. `shownName` (UTF-8) goes into the
// volumes' describe().
DiskMount openDiskImage(std::unique_ptr<ImageSource> source, const std::string& shownName);

// The host file opened read-only; nullptr when it cannot be opened.
std::unique_ptr<ImageSource> openImageFile(const std::string& hostPath);

// An image held in memory (the page's dropped files, the fuzz target).
std::unique_ptr<ImageSource> imageFromBytes(std::vector<std::uint8_t> bytes);

}  // namespace pc98
