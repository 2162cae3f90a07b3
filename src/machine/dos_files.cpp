#include "machine/dos_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/file_search.h"

namespace pc98 {

int DosFiles::open(const std::string& dosName) {
    std::string path = resolveDosPath(dosName);
    // Non-blocking, so that a FIFO in the file's place does not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == EACCES ? -kAccessDenied : -kFileNotFound;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -kFileNotFound;  // only ordinary files open: no directory, FIFO or device
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (int h = kFirstHandle; h < kHandles; ++h) {
        if (fds_[h] == 0) {
            fds_[h] = fd + 1;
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
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        ssize_t got = ::read(fds_[handle] - 1, out + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            return total ? static_cast<long>(total) : -kReadFault;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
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
