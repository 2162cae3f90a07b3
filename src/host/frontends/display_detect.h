#pragma once
#include <string>
#include <vector>

namespace host {

// What --display=auto and the frontends know of the world around the
// process, read in this one place: nothing else looks at the environment
// for them, libchafa included.
struct DisplayEnvironment {
    std::string x11DisplayName;      // DISPLAY's value, empty when unset
    std::string waylandDisplayName;  // WAYLAND_DISPLAY's value, empty when unset
    std::string sdlVideoDriver;      // SDL_VIDEODRIVER's value: the user's choice of SDL's drivers
    // The process's controlling terminal, where the terminal frontend draws
    // and reads keys whatever standard input and output are: its path
    // ("/dev/tty") when it opens, else empty.
    std::string controllingTerminal;
    // The variables that describe the terminal ("NAME=value"), for libchafa's
    // detection of what it can draw.
    std::vector<std::string> terminalVariables;

    bool x11Display() const { return !x11DisplayName.empty(); }          // DISPLAY names an X server
    bool waylandDisplay() const { return !waylandDisplayName.empty(); }  // and a Wayland compositor
    bool displayServer() const { return x11Display() || waylandDisplay(); }
};

// The names terminalVariables may hold.
const std::vector<std::string>& terminalVariableNames();

// From an environment block (NAME=value entries, nullptr at the end) and the
// path of the controlling terminal (kept when it opens for reading and
// writing).
DisplayEnvironment detectDisplayEnvironment(const char* const* environment, const char* controllingTerminal = nullptr);

// This process's: environ, /dev/tty.
DisplayEnvironment detectDisplayEnvironment();

}  // namespace host
