#include "host/frontends/display_detect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

extern char** environ;

namespace host {

const std::vector<std::string>& terminalVariableNames() {
    static const std::vector<std::string> names = {
        "TERM",           "COLORTERM",   "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "VTE_VERSION",
        "KONSOLE_VERSION", "LC_TERMINAL", "TERMINAL_NAME", "CTX_BACKEND",        "TMUX",
        "KITTY_WINDOW_ID", "WT_SESSION",  "MLTERM",
    };
    return names;
}

DisplayEnvironment detectDisplayEnvironment(const char* const* environment, const char* controllingTerminal) {
    DisplayEnvironment found;
    const std::vector<std::string>& names = terminalVariableNames();
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        std::string_view text = *entry;
        std::size_t equals = text.find('=');
        if (equals == text.npos) continue;
        std::string_view name = text.substr(0, equals);
        std::string_view value = text.substr(equals + 1);
        if (name == "DISPLAY" && !value.empty()) found.x11DisplayName = value;
        if (name == "WAYLAND_DISPLAY" && !value.empty()) found.waylandDisplayName = value;
        if (name == "SDL_VIDEODRIVER" && !value.empty()) found.sdlVideoDriver = value;
        if (std::find(names.begin(), names.end(), name) != names.end()) found.terminalVariables.emplace_back(text);
    }
    if (controllingTerminal) {
        const int fd = ::open(controllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            if (::isatty(fd) == 1) found.controllingTerminal = controllingTerminal;
            ::close(fd);
        }
    }
    return found;
}

DisplayEnvironment detectDisplayEnvironment() { return detectDisplayEnvironment(environ, "/dev/tty"); }

}  // namespace host
