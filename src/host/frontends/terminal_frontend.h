#pragma once
// The terminal frontend: the event loop here, its parts in terminal/: keys
// (bytes to key codes), terminal_modes (raw mode, alternate screen and their
// restore on every way out, Ctrl+Z, the guard process), terminal_query (what
// the terminal says it shows), placement (where the screen goes, at what
// size, bounded), chafa_library (what is loaded of libchafa), painter (a
// frame as terminal output), text_layer (the text screen as characters over
// symbols), kitty_image (kitty's zlib-compressed images).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"
#include "host/frontends/guest_thread.h"
#include "host/frontends/handover.h"
#include "host/frontends/terminal/keys.h"
#include "host/frontends/terminal/text_layer.h"
#include "host/base/options.h"

namespace host {

#ifdef PIXVU_HAVE_CHAFA
// How a terminal described by these variables ("NAME=value") is best drawn
// on: kitty, sixel or iTerm2 images when libchafa knows it shows them, else
// symbols, which every terminal shows (and all there is when libchafa does
// not load).
TerminalMode bestTerminalMode(const std::vector<std::string>& terminalVariables);
#endif

// The controlling terminal (environment.controllingTerminal, opened here),
// drawn on through libchafa in `mode` or the mode the terminal says it
// shows (asked here, TERM and the like only where it answers nothing), its
// keys read there whatever standard input is. The transcript goes to
// standard output: whole when that is a file or pipe, only for the text
// phase when it is this terminal. nullptr and why when TERM is unset or
// dumb, there is no controlling terminal, libchafa (libchafa.so.0, with its
// glib) does not load, or the build has no libchafa.
std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode> mode, const DisplayEnvironment& environment,
                                               std::string& whyNot);

}  // namespace host
