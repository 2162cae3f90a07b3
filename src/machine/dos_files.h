#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/drives.h"
#include "machine/volume.h"

namespace pc98 {

// DOS file handles over the files of the drives (drives.h), opened read-only
// by DOS name (CP932); a file reads as long as it was when it was opened.
class DosFiles {
public:
    explicit DosFiles(Drives& drives) : drives_(drives) {}

    static constexpr int kHandles = 20;
    static constexpr int kFirstHandle = 5;  // 0-4 are the standard devices

    enum Error : std::uint16_t { kFileNotFound = 2, kTooManyOpen = 4, kAccessDenied = 5, kBadHandle = 6,
                                 kReadFault = 30 };

    // Handle, or -error. `shownName` gets the name as a person reads it:
    // UTF-8, a short name by the name it stands for.
    int open(const std::string& dosName, std::string* shownName = nullptr);
    // Bytes read, or -error.
    long read(int handle, void* buffer, std::size_t count);
    int close(int handle);  // 0 or -error
    int openCount() const;
    void reset();
    ~DosFiles();

    // Tests: the next read of this many more bytes on any handle fails.
    void failReadsAfter(long bytes) { failAfter_ = bytes; }

    // Reads shorter than this go through the handle's buffer, as DOS reads
    // sectors into its own buffers; longer ones go straight to the caller.
    static constexpr std::size_t kBufferBytes = 4096;

private:
    struct Handle {
        std::unique_ptr<VolumeFile> file;  // null: free
        std::uint64_t position = 0;
        std::uint64_t left = 0;   // bytes after the handle's position
        std::unique_ptr<std::uint8_t[]> buffer;  // from the first short read on
        std::size_t next = 0, end = 0;  // the bytes of `buffer` not yet handed out
    };
    std::size_t readFile(Handle& h, std::uint8_t* into, std::size_t count);
    bool valid(int handle) const { return handle >= kFirstHandle && handle < kHandles && handles_[handle].file; }

    Drives& drives_;
    // As DOS does, a handle knows its file's size from the open on: a read
    // at the end asks the medium nothing.
    std::array<Handle, kHandles> handles_{};
    long failAfter_ = -1;
};

}  // namespace pc98
