#include "machine/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/file_search.h"

namespace pc98 {

int DosFiles::open(const std::string& dosName) {
    // Non-blocking, so that a FIFO in the file's place does not wait for a
    // writer. Only ordinary files stay open, and reading those never blocks
    // anyway, so the flag stays.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // The name as spelled first: only a name that is not there is looked
    // up without regard to case.
    std::string path = dosName;
    std::replace(path.begin(), path.end(), '\\', '/');
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) fd = ::open(resolveDosPath(dosName).c_str(), kFlags);
    if (fd < 0) return errno == EACCES ? -kAccessDenied : -kFileNotFound;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -kFileNotFound;  // only ordinary files open: no directory, FIFO or device
    }
    for (int h = kFirstHandle; h < kHandles; ++h) {
        if (fds_[h] == 0) {
            fds_[h] = fd + 1;
            left_[h] = static_cast<std::uint64_t>(info.st_size);
            return h;
        }
    }
    ::close(fd);
    return -kTooManyOpen;
}

long DosFiles::read(int handle, void* buffer, std::size_t count) {
    if (handle < kFirstHandle || handle >= kHandles || fds_[handle] == 0) return -kBadHandle;
    if (failAfter_ >= 0) {
        if (static_cast<long>(count) > failAfter_) {
            count = static_cast<std::size_t>(failAfter_);
            failAfter_ = 0;
            if (count == 0) return -kReadFault;
        } else {
            failAfter_ -= static_cast<long>(count);
        }
    }
    if (count > left_[handle]) count = static_cast<std::size_t>(left_[handle]);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        const std::size_t wanted = count - total;
        ssize_t got = ::read(fds_[handle] - 1, out + total, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return total ? static_cast<long>(total) : -kReadFault;
        }
        total += static_cast<std::size_t>(got);
        // An ordinary file reads short only at its end: no second call to learn so.
        if (static_cast<std::size_t>(got) < wanted) break;
    }
    left_[handle] -= total;
    return static_cast<long>(total);
}

int DosFiles::close(int handle) {
    if (handle < kFirstHandle || handle >= kHandles || fds_[handle] == 0) return -kBadHandle;
    ::close(fds_[handle] - 1);
    fds_[handle] = 0;
    return 0;
}

int DosFiles::openCount() const {
    int n = 0;
    for (int fd : fds_) n += fd != 0;
    return n;
}

void DosFiles::reset() {
    for (int h = 0; h < kHandles; ++h) {
        if (fds_[h]) ::close(fds_[h] - 1);
        fds_[h] = 0;
    }
    failAfter_ = -1;
}

DosFiles::~DosFiles() { reset(); }

}  // namespace pc98
