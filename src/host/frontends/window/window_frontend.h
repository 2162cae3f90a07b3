#pragma once
// The window frontend: the event loop here, its parts beside it: geometry
// (zoom, place, the 4:3 stretch), keys (SDL's keys and text as the bytes a
// DOS program reads), sdl_library (what is loaded of SDL2, and what is set
// up before its video starts).
#include <memory>
#include <string>

#include "host/base/options.h"
#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"

namespace host {

// The window as a title bar shows it: "pixvu — NAME", the name as the
// machine reports an opened file (UTF-8), its control characters as '?' and
// each byte that is no UTF-8 as U+FFFD.
std::string windowTitle(const std::string& name);

// An SDL2 window, opened now and shown once its first frame is drawn (or,
// for a guest slow to draw one, a quarter of a second on); nullptr and why
// when there is no display server to open it on, SDL2 (libSDL2-2.0.so.0)
// does not load, the window cannot be opened, or the build has no SDL2.
// --scale, --fullscreen and --aspect come from the options.
std::unique_ptr<Frontend> openWindowFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                             std::string& whyNot);

}  // namespace host
