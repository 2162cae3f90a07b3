#include "host/frontends/window/sdl_library.h"

#ifdef PIXVU_HAVE_SDL2
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#define PIXVU_HAVE_XLIB 1
#endif

namespace host {

#ifdef PIXVU_HAVE_XLIB
namespace {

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
    std::fprintf(stderr, "pixvu: X error %d on request %d.%d (resource %#lx)\n", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

void keepXErrorsFromEndingTheRun() {
    static SharedLibrary x11("libX11.so.6");  // the library SDL's X11 driver opens
    static bool installed = false;
    if (installed) return;
    XErrorHandler (*setHandler)(XErrorHandler) = nullptr;
    if (x11.find(setHandler, "XSetErrorHandler")) setHandler(onXError);
    installed = true;
}
#else
void keepXErrorsFromEndingTheRun() {}  // built without Xlib's header: Xlib's own handler stays
#endif

// SDL's keyboard (the X input method, or xkbcommon's on Wayland) reads the
// locale's whole Compose table, thousands of lines and some 10 ms, before
// the first window can open. The key waits take any key, and a Compose
// sequence gives little that Shift-JIS has, so the system's table is left
// out; a table the user chose (XCOMPOSEFILE, ~/.XCompose) is read as ever.
// Input methods (Japanese input) are servers of their own, not concerned.
void skipTheSystemComposeTable() {
    if (std::getenv("XCOMPOSEFILE")) return;
    if (const char* home = std::getenv("HOME")) {
        struct stat own;
        if (::stat((std::string(home) + "/.XCompose").c_str(), &own) == 0) return;
    }
    ::setenv("XCOMPOSEFILE", "/dev/null", 0);
}

}  // namespace host
#endif
