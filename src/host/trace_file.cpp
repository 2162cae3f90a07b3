#include "host/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t kHeadBytes = 4096;

bool isTraceLine(std::string_view line) {
    for (char c : line)
        if (c < 0x20 || c > 0x7E) return false;
    const std::string_view word = line.substr(0, line.find(' '));
    return word == "int" || word == "out" || word == "in" || word == "cli" || word == "sti" || word == "break";
}

// Whether the file `name`, the one `opened` describes, begins as a trace.
bool holdsATrace(const std::string& name, const struct stat& opened) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    char head[kHeadBytes];
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && status.st_dev == opened.st_dev && status.st_ino == opened.st_ino)
        got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return got > 0 && looksLikeTrace(std::string_view(head, static_cast<std::size_t>(got)));
}

}  // namespace

bool looksLikeTrace(std::string_view head) {
    bool whole = false;
    for (std::size_t end; (end = head.find('\n')) != head.npos; head.remove_prefix(end + 1)) {
        if (!isTraceLine(head.substr(0, end))) return false;
        whole = true;
    }
    return whole;
}

TraceFile::~TraceFile() { close(); }

std::string TraceFile::open(const std::string& name) {
    name_ = name;
    auto why = [&](std::string_view what) { return "cannot write the trace to " + name + ": " + std::string(what); };
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) return why(std::strerror(errno));
    if (fd_ < 0) {
        // Taken: looked at before anything in it is touched. Write only: a
        // pipe's reader going away must be heard, not read by ourselves.
        fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return why(std::strerror(errno));
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return why(std::strerror(errno));
        if (S_ISREG(status.st_mode) && status.st_size > 0) {
            if (!holdsATrace(name, status)) {
                ::close(fd_);
                fd_ = -1;
                return why("the file is there and is not a pixvu trace; it is left as it is");
            }
            if (::ftruncate(fd_, 0) != 0) return why(std::strerror(errno));
        }
    }
    cookie_io_functions_t io{};
    io.write = &TraceFile::write;
    stream_ = ::fopencookie(this, "w", io);
    if (!stream_) return why(std::strerror(errno));
    std::setvbuf(stream_, nullptr, _IOFBF, 1 << 16);
    return {};
}

ssize_t TraceFile::write(void* self, const char* data, std::size_t bytes) {
    auto* file = static_cast<TraceFile*>(self);
    if (file->error_) return -1;
    const std::size_t wanted = bytes;
    while (bytes > 0) {
        const ssize_t wrote = ::write(file->fd_, data, bytes);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            file->error_ = wrote < 0 ? errno : ENOSPC;
            return -1;
        }
        data += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
    return static_cast<ssize_t>(wanted);
}

std::string TraceFile::close() {
    if (stream_) {
        std::fclose(stream_);  // its last write is ours, and sets error_
        stream_ = nullptr;
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && !error_ && errno != EINTR) error_ = errno;
        fd_ = -1;
    }
    const int error = error_;
    error_ = 0;
    if (!error || error == EPIPE) return {};
    return "the trace is not whole in " + name_ + ": " + std::strerror(error);
}

}  // namespace host
