#include "host/frontends/window/x11_desktop.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>

#include "host/base/shared_library.h"

namespace host {

namespace {

#define PIXVU_XLIB_FUNCTIONS(F)                                                                            \
    F(XSetErrorHandler) F(XGetWindowAttributes) F(XDefaultRootWindow) F(XGetGeometry) F(XOpenDisplay)        \
    F(XCloseDisplay) F(XSendEvent) F(XFlush)

// SDL's X11 driver opens the same library, so this maps nothing new.
struct Xlib {
    static constexpr const char* soname = "libX11.so.6";
    PIXVU_XLIB_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(SharedLibrary& library) { PIXVU_XLIB_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

const Xlib* xlib() {
    std::string ignored;
    return loadFunctions<Xlib>(ignored);
}

// An X protocol error is reported to the client long after its request,
// and Xlib's default handler ends the process for it: under load, a request
// of SDL's that meets a window the server has just let go of (BadWindow on a
// SendEvent) ended runs with 1 and an X error on stderr. The window's own
// requests fail harmlessly there, so such an error is let pass; any other is
// said in one line and the run goes on. Installed before SDL's video starts,
// so that SDL, which keeps the handler it found and puts it back at its end,
// keeps this one.
int onXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    // The focus SDL gives a window it has just mapped, where a window manager
    // has not made it viewable (yet): nothing to be done, nothing lost.
    if (error->error_code == BadMatch && error->request_code == X_SetInputFocus) return 0;
    std::fprintf(stderr, "pixvu: X error %d on request %d.%d (resource %#lx)\n", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

void keepXErrorsFromEndingTheRun() {
    static const bool installed = [] {
        if (const Xlib* x = xlib()) x->XSetErrorHandler(onXError);
        return true;
    }();
    (void)installed;
}

bool x11WindowManagerRuns(void* display) {
    const Xlib* x = xlib();
    if (!x || !display) return true;
    auto* connection = static_cast<Display*>(display);
    XWindowAttributes root{};
    if (!x->XGetWindowAttributes(connection, x->XDefaultRootWindow(connection), &root)) return true;
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool x11WindowSize(void* display, unsigned long window, int& width, int& height) {
    const Xlib* x = xlib();
    if (!x || !display || !window) return false;
    Window root = 0;
    int left = 0, top = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!x->XGetGeometry(static_cast<Display*>(display), window, &root, &left, &top, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

void x11SayMapped(const std::string& displayName, unsigned long window) {
    const Xlib* x = xlib();
    if (!x || !window) return;
    Display* connection = x->XOpenDisplay(displayName.c_str());
    if (!connection) return;
    XEvent event{};
    event.xmap.type = MapNotify;
    event.xmap.event = window;
    event.xmap.window = window;
    x->XSendEvent(connection, window, False, StructureNotifyMask, &event);
    x->XFlush(connection);
    x->XCloseDisplay(connection);
}

}  // namespace host

#else

namespace host {

void keepXErrorsFromEndingTheRun() {}  // built without Xlib's header: Xlib's own handler stays
bool x11WindowManagerRuns(void*) { return true; }
bool x11WindowSize(void*, unsigned long, int&, int&) { return false; }
void x11SayMapped(const std::string&, unsigned long) {}

}  // namespace host

#endif
