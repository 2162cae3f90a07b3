#include "host/frontends/frontend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/frontends/terminal_frontend.h"
#include "host/frontends/window_frontend.h"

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

std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                       std::string& whyNot) {
    switch (options.display) {
    case DisplayChoice::Auto: {
        // Down the list to the first that starts; none always does.
        std::string ignored;
        if (auto window = openWindowFrontend(options, environment, ignored)) return window;
        if (environment.inputTerminal && environment.outputTerminal) {
            if (auto terminal = openTerminalFrontend(options.terminalMode, environment, ignored)) return terminal;
        }
        return std::make_unique<NoneFrontend>();
    }
    case DisplayChoice::Window:
        return openWindowFrontend(options, environment, whyNot);
    case DisplayChoice::Terminal:
        return openTerminalFrontend(options.terminalMode, environment, whyNot);
    case DisplayChoice::None:
        return std::make_unique<NoneFrontend>();
    }
    whyNot = "unknown display";
    return nullptr;
}

std::unique_ptr<Frontend> makeFrontend(const HostOptions& options, std::string& whyNot) {
    return makeFrontend(options, detectDisplayEnvironment(), whyNot);
}

}  // namespace host
