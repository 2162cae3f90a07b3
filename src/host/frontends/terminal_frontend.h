#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frontends/display_detect.h"
#include "host/frontends/frontend.h"
#include "host/frontends/guest_thread.h"
#include "host/base/options.h"

namespace host {

// Bytes from a raw terminal as keys: each byte is the key a DOS program reads,
// but Ctrl+C (03h) is STOP (kStopKey), DEL (7Fh, what Backspace sends) reads
// as 08h, and the escape sequences of cursor and function keys (ESC [ or
// ESC O up to their final byte) mean nothing here. A lone ESC is the Esc key.
std::vector<int> terminalKeys(std::string_view bytes);

// The text screen's rows as the terminal prints them after the run: from the
// first row that holds a character, one line each.
std::string textScreenLines(const std::vector<std::string>& rows);

#ifdef PIXVU_HAVE_CHAFA
// How a terminal described by these variables ("NAME=value") is best drawn
// on: kitty, sixel or iTerm2 images when libchafa knows it shows them, else
// symbols, which every terminal shows (and all there is when libchafa does
// not load).
TerminalMode bestTerminalMode(const std::vector<std::string>& terminalVariables);
#endif

// The terminal on standard input and output, drawn on through libchafa in
// `mode` or the best the terminal knows. nullptr and why when standard input
// or output is no terminal, libchafa (libchafa.so.0, with its glib) does not
// load, or the build has no libchafa.
std::unique_ptr<Frontend> openTerminalFrontend(std::optional<TerminalMode> mode, const DisplayEnvironment& environment,
                                               std::string& whyNot);

}  // namespace host
