#pragma once
#include <optional>
#include <string>

#include "host/display_detect.h"
#include "host/frontend.h"
#include "host/options.h"

// The window and the terminal frontends live in modules of their own
// (pixvu-window.so, pixvu-terminal.so), loaded only when chosen, so that a
// run that needs neither never loads SDL2 or libchafa. Each exports one
// factory: the frontend, opened now, or nullptr and why (one line). The
// modules take the rest of the host (Frontend, GuestThread, Iconv) from the
// executable that loads them.
extern "C" {
host::Frontend* pixvu_open_window_frontend(std::optional<int> scale, const host::DisplayEnvironment& environment,
                                           std::string& whyNot);
host::Frontend* pixvu_open_terminal_frontend(std::optional<host::TerminalMode> mode,
                                             const host::DisplayEnvironment& environment, std::string& whyNot);
}
