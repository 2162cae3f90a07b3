#pragma once
// What the window asks of an X server itself, through Xlib (libX11.so.6, the
// library SDL's X11 driver loads): its errors, its window manager, a
// window's real size.
#include <string>

namespace host {

// An X error SDL's X11 driver meets is said in one line, or let pass where
// it is harmless, rather than ending the run (Xlib's default). Call before
// SDL's video starts; once is enough.
void keepXErrorsFromEndingTheRun();

// Whether a window manager runs on the server of `display` (an Xlib
// Display, as SDL reports it): some client redirects the root window's
// children. True when it cannot be told, so that nothing is done in its place.
bool x11WindowManagerRuns(void* display);

// The size the server gives `window`, whatever was asked for it; false when
// it cannot be told.
bool x11WindowSize(void* display, unsigned long window, int& width, int& height);

// Tells `window`'s own client, from a connection of its own to the server at
// `displayName`, that the window was mapped: a MapNotify sent to it. SDL
// waits for one when it shows a window, for ever where a window manager
// never maps it; so told, it goes on, and nothing exposes the window.
void x11SayMapped(const std::string& displayName, unsigned long window);

}  // namespace host
