#pragma once
// The window frontend: the event loop here, its parts beside it: geometry
// (zoom, place, the 4:3 stretch), keys (SDL's keys and text as the bytes a
// DOS program reads), painter (a frame into the window's pixels),
// sdl_library (what is loaded of SDL2, and what is set up before its video
// starts), wayland_client (the compositor asked for a seat before SDL
// starts, and when the window is shown), x11_desktop (X's errors, its
// window manager, a window's real size).
#include <functional>
#include <memory>
#include <string>

#include "host/base/options.h"
#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"

namespace host {

// The window as a title bar shows it: "pixvu — NAME", the name as the
// machine reports an opened file (UTF-8), sanitised (sanitise.h): controls
// and bidirectional overrides as '?', each byte that is no UTF-8 as U+FFFD.
std::string windowTitle(const std::string& name);

// Where a run goes on when its window, opened, is never shown after all:
// made only then. `where` ends the line that says so ("in the terminal").
struct WindowStandIn {
    struct Made {
        std::unique_ptr<Frontend> frontend;
        std::string where;
    };
    std::function<Made()> make;
    explicit operator bool() const { return static_cast<bool>(make); }
};

// An SDL2 window, opened now and shown once its first frame is drawn (or,
// for a guest slow to draw one, a quarter of a second on), on Wayland where
// WAYLAND_DISPLAY names a compositor that can show it, else on X; nullptr
// and why when there is no display server to open it on, SDL2
// (libSDL2-2.0.so.0) does not load, no display server gives a window
// something to draw on, or the build has no SDL2. --scale, --fullscreen and
// --aspect come from the options. A window its display server has not shown
// a second after it was asked to hands the run over to `standIn`, with a
// line on standard error; without one, the run ends with 2 and the reason.
std::unique_ptr<Frontend> openWindowFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                             std::string& whyNot, WindowStandIn standIn = {});

}  // namespace host
