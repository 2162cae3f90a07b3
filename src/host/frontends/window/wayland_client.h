#pragma once
// What the window asks of a Wayland compositor itself, through
// libwayland-client (libwayland-client.so.0, which SDL's Wayland driver
// loads too): whether SDL can be trusted with it, and when a window is shown.
#include <chrono>
#include <string>

namespace host {

// Empty when the compositor at `displayName` (WAYLAND_DISPLAY's value)
// answers within `limit` and offers a seat, a compositor and the desktop
// shell; else why not, in a few words ("no Wayland display at wayland-1",
// "the Wayland compositor at wayland-1 has no seat"). Nothing is known, and
// nothing said, where libwayland-client (libwayland-client.so.0) does not
// load or the build lacks its header: SDL is left to find out.
// SDL's video start crashes where there is no seat (a headless compositor),
// so this is asked before SDL is.
std::string waylandShortcoming(const std::string& displayName, std::chrono::milliseconds limit);

// Whether libdecor (libdecor-0.so.0), which SDL draws a Wayland window's
// title bar with, has a plugin to draw it: without one it draws nothing and
// says so on standard error. True when it cannot be told.
bool libdecorDrawsDecorations();

// Asks the compositor to tell when the next content committed to `surface`
// (a wl_surface, as SDL reports it) is shown; `done(data)` runs then, on the
// thread that dispatches the display's events (SDL's event loop). False when
// nothing can be asked: libwayland-client did not load.
bool whenShown(void* surface, void (*done)(void*), void* data);

}  // namespace host
