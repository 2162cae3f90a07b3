#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc98 {

// DOS file handles over host files, opened read-only by DOS name; a file
// reads as long as it was when it was opened.
class DosFiles {
public:
    static constexpr int kHandles = 20;
    static constexpr int kFirstHandle = 5;  // 0-4 are the standard devices

    enum Error : std::uint16_t { kFileNotFound = 2, kTooManyOpen = 4, kAccessDenied = 5, kBadHandle = 6,
                                 kReadFault = 30 };

    // Handle, or -error.
    int open(const std::string& dosName);
    // Bytes read, or -error.
    long read(int handle, void* buffer, std::size_t count);
    int close(int handle);  // 0 or -error
    int openCount() const;
    void reset();
    ~DosFiles();

    // Tests: the next read of this many more bytes on any handle fails.
    void failReadsAfter(long bytes) { failAfter_ = bytes; }

private:
    std::array<int, kHandles> fds_{};  // host descriptor + 1; 0 is free
    // Bytes after the handle's position. As DOS does, a handle knows its
    // file's size from the open on: a read at the end asks the host nothing.
    std::array<std::uint64_t, kHandles> left_{};
    long failAfter_ = -1;
};

}  // namespace pc98
