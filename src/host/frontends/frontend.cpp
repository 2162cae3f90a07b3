#include "host/frontends/frontend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host {

void Frontend::transcript(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Frontend::flushTranscript() { std::fflush(stdout); }

int NoneFrontend::readKey() {
    if (notice_) {
        std::fputs("pixvu: no window and no terminal to show the screens on: the key waits read standard input "
                   "(--snapshot=DIR saves each screen as a PNG)\n",
                   notice_);
        std::fflush(notice_);
        notice_ = nullptr;
    }
    for (;;) {
        if (ctrlC_.take()) return kCtrlCKey;
        if (ended_ || ctrlC_.ended()) return -1;
        pollfd fds[2] = {{input_, POLLIN, 0}, {ctrlC_.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;  // the signal's byte is in the pipe by now
        if (ready < 0) {
            ended_ = true;
            continue;
        }
        if (fds[1].revents & POLLIN) ctrlC_.drain();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        unsigned char byte = 0;
        ssize_t got = ::read(input_, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        ended_ = true;  // end of input, or input that cannot be read
    }
}

int NoneFrontend::keyAhead() { return ctrlC_.up() ? kCtrlCKey : -1; }

}  // namespace host
