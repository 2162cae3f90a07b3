#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The host file opened read-only; nullptr when it cannot be opened.
std::unique_ptr<ImageSource> openImageFile(const std::string& hostPath);

// An image held in memory (the page's dropped files, the fuzz target).
std::unique_ptr<ImageSource> imageFromBytes(std::vector<std::uint8_t> bytes);

}  // namespace pc98
