#include "machine/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/dos_names.h"
#include "machine/file_search.h"

namespace pc98 {

int DosFiles::open(const std::string& dosName, std::string* shownName) {
    // Non-blocking, so that a FIFO in the file's place does not wait for a
    // writer. Only ordinary files stay open, and reading those never blocks
    // anyway, so the flag stays.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // The name as spelled first: only a name that is not there is looked
    // up by its host spelling or without regard to case.
    int fd = ::open(dosSlashes(dosName).c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        ResolvedDosPath resolved = resolveDosPathForDisplay(dosName);
        fd = ::open(resolved.host.c_str(), kFlags);
        if (fd >= 0 && shownName) *shownName = std::move(resolved.display);
    } else if (fd >= 0 && shownName) {
        *shownName = dosToDisplay(dosName);
    }
    if (fd < 0) return errno == EACCES ? -kAccessDenied : -kFileNotFound;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -kFileNotFound;  // only ordinary files open: no directory, FIFO or device
    }
    for (int h = kFirstHandle; h < kHandles; ++h) {
        if (handles_[h].fd < 0) {
            handles_[h].fd = fd;
            handles_[h].left = static_cast<std::uint64_t>(info.st_size);
            handles_[h].next = handles_[h].end = 0;
            return h;
        }
    }
    ::close(fd);
    return -kTooManyOpen;
}

// Up to `count` bytes from the host file; fewer only at its end. SIZE_MAX
// when the host fails before a byte is read.
std::size_t DosFiles::readHost(Handle& h, std::uint8_t* into, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const std::size_t wanted = count - total;
        ssize_t got = ::read(h.fd, into + total, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return total ? total : SIZE_MAX;
        }
        total += static_cast<std::size_t>(got);
        // An ordinary file reads short only at its end: no second call to learn so.
        if (static_cast<std::size_t>(got) < wanted) break;
    }
    return total;
}

long DosFiles::read(int handle, void* buffer, std::size_t count) {
    if (!valid(handle)) return -kBadHandle;
    if (failAfter_ >= 0) {
        if (static_cast<long>(count) > failAfter_) {
            count = static_cast<std::size_t>(failAfter_);
            failAfter_ = 0;
            if (count == 0) return -kReadFault;
        } else {
            failAfter_ -= static_cast<long>(count);
        }
    }
    Handle& h = handles_[handle];
    if (count > h.left) count = static_cast<std::size_t>(h.left);
    auto* out = static_cast<std::uint8_t*>(buffer);
    // What the buffer holds first, then a refill of it or the host straight.
    std::size_t total = 0;
    auto fromBuffer = [&](std::size_t wanted) {
        const std::size_t taken = std::min(wanted, h.end - h.next);
        if (taken > 0) std::memcpy(out + total, h.buffer.get() + h.next, taken);
        h.next += taken;
        total += taken;
    };
    fromBuffer(count);
    bool failed = false;
    if (total < count) {
        const std::size_t rest = count - total;
        if (rest < kBufferBytes) {
            if (!h.buffer) h.buffer.reset(new std::uint8_t[kBufferBytes]);  // not zeroed: filled before it is read
            const std::size_t wanted = std::min<std::uint64_t>(kBufferBytes, h.left - total);
            std::size_t got = readHost(h, h.buffer.get(), wanted);
            failed = got == SIZE_MAX;
            h.next = 0;
            h.end = failed ? 0 : got;
            fromBuffer(rest);
        } else {
            std::size_t got = readHost(h, out + total, rest);
            failed = got == SIZE_MAX;
            if (!failed) total += got;
        }
    }
    h.left -= total;
    return failed && total == 0 ? -kReadFault : static_cast<long>(total);
}

int DosFiles::close(int handle) {
    if (!valid(handle)) return -kBadHandle;
    ::close(handles_[handle].fd);
    handles_[handle] = {};
    return 0;
}

int DosFiles::openCount() const {
    int n = 0;
    for (const Handle& h : handles_) n += h.fd >= 0;
    return n;
}

void DosFiles::reset() {
    for (Handle& h : handles_) {
        if (h.fd >= 0) ::close(h.fd);
        h = {};
    }
    failAfter_ = -1;
}

DosFiles::~DosFiles() { reset(); }

}  // namespace pc98
