#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace pc98 {

// `count` bytes of a host file at `offset`, read again where a signal or the
// kernel cut the read short: the bytes read (fewer only at the file's end, or
// where an error came after some), or -1 when an error came first.
inline long readHostAt(int fd, void* into, std::size_t count, std::uint64_t offset) {
    std::size_t total = 0;
    while (total < count) {
        const ssize_t got = ::pread(fd, static_cast<char*>(into) + total, count - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            return total ? static_cast<long>(total) : -1;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<long>(total);
}

}  // namespace pc98
