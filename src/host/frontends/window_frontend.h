#pragma once
#include <memory>
#include <optional>
#include <string>

#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"
#include "host/frontends/guest_thread.h"

namespace host {

// The zoom a window gets unless told: the largest whole factor, at most 3, at
// which the 640 x 480 screen fits a desktop of this size; never below 1.
int defaultWindowScale(int desktopWidth, int desktopHeight);

// What a key pressed in the window means to the guest. Keys that type text
// come as text (textKeyBytes); this covers the rest.
#ifdef PIXVU_HAVE_SDL2
int windowKeyByte(int sdlKeycode, unsigned sdlModifiers);  // a byte, kNoKey or kStopKey
#endif

// Typed text as the bytes a DOS program reads: ASCII as it is, other
// characters in Shift-JIS; what Shift-JIS cannot say is dropped.
std::string textKeyBytes(const std::string& utf8);

// The window as a title bar shows it: "pixvu — NAME", the name as the
// machine reports an opened file (UTF-8), its control characters as '?' and
// each byte that is no UTF-8 as U+FFFD.
std::string windowTitle(const std::string& name);

// An SDL2 window, opened now; nullptr and why when there is no display
// server to open it on, SDL2 (libSDL2-2.0.so.0) does not load, the window
// cannot be opened, or the build has no SDL2.
std::unique_ptr<Frontend> openWindowFrontend(std::optional<int> scale, const DisplayEnvironment& environment,
                                             std::string& whyNot);

}  // namespace host
