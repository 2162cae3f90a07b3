#pragma once
#include <filesystem>
#include <string>
#include <utility>

#include "host/screen/compositor.h"

namespace host {

// The frame as a lossless PNG, unscaled: a palette image (1, 2, 4 or 8 bits
// a pixel) when it has at most 256 colours, else 8-bit RGB. An empty string,
// or why it failed; a file that could not be finished is removed.
std::string writePng(const Frame& frame, const std::filesystem::path& file);

// Loads libpng (libpng16.so.16), which writePng() otherwise does at its
// first picture: an empty string, or why it cannot be (one line).
std::string loadPngLibrary();

// The pictures of --snapshot=DIR: 0001.png, 0002.png, ... one per key wait,
// and exit.png at the end.
class SnapshotSeries {
public:
    explicit SnapshotSeries(std::filesystem::path directory) : directory_(std::move(directory)) {}

    std::string create();  // makes the folder if it is missing; an empty string, or why it cannot
    std::string keyWait(const Frame& frame);
    std::string exit(const Frame& frame);

    const std::filesystem::path& directory() const { return directory_; }
    int keyWaits() const { return count_; }

private:
    std::filesystem::path directory_;
    int count_ = 0;
};

}  // namespace host
