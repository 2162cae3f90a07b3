#include "host/frontends/window/sdl_library.h"

#ifdef PIXVU_HAVE_SDL2
#include <sys/stat.h>

#include <cstdlib>

namespace host {

// SDL's X keyboard (the X input method) reads the locale's whole Compose
// table, thousands of lines and some 10 ms, before the first window can
// open. The key waits take any key, and a Compose sequence gives little
// that Shift-JIS has, so the system's table is left out; a table the user
// chose (XCOMPOSEFILE, ~/.XCompose) is read as ever. Input methods
// (Japanese input) are servers of their own, not concerned. Not for
// Wayland: xkbcommon there takes /dev/null for a broken table and says so.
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
