#pragma once
#include <filesystem>
#include <string>
#include <utility>

#include "host/compositor.h"

namespace host {

// The frame as an 8-bit RGB PNG, unscaled; an empty string, or why it failed.
std::string writePng(const Frame& frame, const std::filesystem::path& file);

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
