#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/options.h"
#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"
#include "host/frontends/guest_thread.h"

namespace host {

// The zoom a window gets unless told: the largest whole factor, at most 3, at
// which the 640 x 480 screen fits a desktop of this size; never below 1.
int defaultWindowScale(int desktopWidth, int desktopHeight);

// What a key pressed in the window means: the bytes the PC-98 key gives
// (pc98_keys.h), STOP, or full screen on or off. Keys that type text come as
// text (textKeyBytes); this covers the rest.
struct WindowKey {
    enum class Action { Type, Stop, ToggleFullscreen };
    Action action = Action::Type;
    std::string_view bytes;  // for Type; empty for a key that gives nothing
};
#ifdef PIXVU_HAVE_SDL2
WindowKey windowKey(int sdlKeycode, unsigned sdlModifiers);
#endif

// Where a frame goes in the window: the largest whole factor at which it
// fits (at least 1), centred; with 4:3 its height is then stretched to
// three quarters of its width (640 x 400 to 640 x 480), a 640 x 480 frame
// staying as it is.
struct FramePlace {
    int factor = 1;
    int x = 0, y = 0;
    int width = 0, height = 0;  // on the window, after the stretch
};
int shownFrameHeight(int frameWidth, int frameHeight, Aspect aspect);
FramePlace placeFrame(int windowWidth, int windowHeight, int frameWidth, int frameHeight, Aspect aspect);

// Rows of 0RGB pixels (`pitch` bytes apart) stretched from `height` to
// `toHeight` rows by linear interpolation between neighbouring rows: what the
// 4:3 picture gets after its whole-factor zoom, so that only the seams
// between the zoomed rows are blended.
void stretchRows(const std::uint32_t* rows, int width, int height, std::size_t pitch, std::uint32_t* to,
                 int toHeight, std::size_t toPitch);

// Typed text as the bytes a DOS program reads: ASCII as it is, other
// characters in Shift-JIS; what Shift-JIS cannot say is dropped.
std::string textKeyBytes(const std::string& utf8);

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
