#include "host/frontends/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace host {

WakePipe::WakePipe(const char* what) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(std::string("cannot make a pipe for ") + what);
}

WakePipe::~WakePipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void WakePipe::wake() const noexcept {
    const char byte = 'w';
    [[maybe_unused]] ssize_t ignored = ::write(fds_[1], &byte, 1);
}

void WakePipe::drain() const {
    char bytes[64];
    while (::read(fds_[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace host
