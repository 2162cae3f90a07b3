#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/disks/image_source.h"
#include "machine/host_read.h"

namespace pc98 {
namespace {

// The file is opened for reading only and never mapped: the image on the
// host stays as it was, times included (O_NOATIME where the kernel lets us).
class FileImageSource final : public ImageSource {
public:
    FileImageSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileImageSource() override { ::close(fd_); }
    std::uint64_t size() const override { return size_; }
    bool readAt(std::uint64_t offset, void* into, std::size_t count) override {
        if (offset > size_ || count > size_ - offset) return false;
        return readHostAt(fd_, into, count, offset) == static_cast<long>(count);
    }

private:
    int fd_;
    std::uint64_t size_;
};

class MemoryImageSource final : public ImageSource {
public:
    explicit MemoryImageSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool readAt(std::uint64_t offset, void* into, std::size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        if (count) std::memcpy(into, bytes_.data() + offset, count);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ImageSource> openImageFile(const std::string& hostPath) {
    // Non-blocking, so that a FIFO put in the file's place is refused below
    // rather than waited on; a regular file reads the same either way.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
#ifdef O_NOATIME
    int fd = ::open(hostPath.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(hostPath.c_str(), flags);
#else
    int fd = ::open(hostPath.c_str(), flags);
#endif
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileImageSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<ImageSource> imageFromBytes(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryImageSource>(std::move(bytes));
}

}  // namespace pc98
