#pragma once
// What the terminal itself says it shows: one round of queries, ended by
// the primary device attributes (DA1), which every terminal answers, so
// that one answering none of the others costs a single round trip.
#include <chrono>
#include <string>
#include <string_view>

#include "host/base/options.h"

namespace host {

struct TerminalAnswers {
    bool answered = false;  // DA1 came: what is not below, the terminal does not do
    bool sixel = false;     // DA1's attribute 4
    bool kitty = false;     // the kitty graphics query had an answer
    int colourRegisters = 0;                 // XTSMGRAPHICS: sixel colour registers; 0 unknown
    int graphicWidth = 0, graphicHeight = 0;  // XTSMGRAPHICS: the largest sixel image; 0 unknown
    int windowWidth = 0, windowHeight = 0;    // XTWINOPS 14t: the text area's pixels; 0 unknown
    int cellWidth = 0, cellHeight = 0;        // XTWINOPS 16t: a cell's pixels; 0 unknown
    std::string typed;  // what came that was no answer: keys typed meanwhile, for the key reader
};

// The queries, in one write: XTSMGRAPHICS for the colour registers and the
// largest graphic, XTWINOPS 14t and 16t when `askPixels`, the kitty
// graphics query, then DA1.
std::string terminalQueries(bool askPixels);

// Reads the answers in `bytes` into `answers` (the bytes of other input go
// to answers.typed); an answer cut off at the end is kept in `held` for the
// next call. Whether DA1's answer was among them.
bool readTerminalAnswers(std::string_view bytes, std::string& held, TerminalAnswers& answers);

// The mode to draw in: what the terminal said it shows (kitty, then
// sixel), else symbols; `hint`, from its variables, where it said nothing,
// and for iTerm2, which no answer tells.
TerminalMode chooseTerminalMode(const TerminalAnswers& answers, TerminalMode hint);
// Whether the terminal said it cannot show images of `mode`.
bool terminalCannotShow(TerminalMode mode, const TerminalAnswers& answers);

// Writes the queries to `fd` (a terminal in raw mode).
void sendTerminalQueries(int fd, bool askPixels);
// Reads `fd` until DA1's answer, or until `deadline`.
TerminalAnswers awaitTerminalAnswers(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace host
