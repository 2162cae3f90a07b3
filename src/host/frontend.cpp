#include "host/frontend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host {

void Frontend::transcript(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Frontend::flushTranscript() { std::fflush(stdout); }

int NoneFrontend::readKey() {
    if (ended_) return -1;
    unsigned char byte = 0;
    for (;;) {
        ssize_t got = ::read(input_, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;  // SIGINT (STOP) does not end a key wait
        ended_ = true;  // end of input, or input that cannot be read
        return -1;
    }
}

std::unique_ptr<Frontend> makeFrontend(DisplayChoice choice, std::string& whyNot) {
    switch (choice) {
    case DisplayChoice::Auto:
    case DisplayChoice::None:
        return std::make_unique<NoneFrontend>();
    case DisplayChoice::Window:
        whyNot = "--display=window is not available in this build";
        return nullptr;
    case DisplayChoice::Terminal:
        whyNot = "--display=terminal is not available in this build";
        return nullptr;
    }
    whyNot = "unknown display";
    return nullptr;
}

}  // namespace host
