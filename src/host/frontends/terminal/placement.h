#pragma once
// Where on the terminal the screen goes, and at what size: bounded whatever
// size the terminal claims, since anyone on it may set that to anything.
#include "host/base/options.h"
#include "host/frontends/terminal/terminal_modes.h"

namespace host {

// The most a picture is drawn at, whatever the terminal says: an image's
// pixels, twice the screen's size (three times cost a picture of noise
// 9 MB of sixels), and the cells of symbols (a cell a pixel across and two
// rows high show the screen whole, so the screen's own size bounds them
// first).
inline constexpr int kMostImagePixels = 1600;
inline constexpr int kMostSymbolColumns = 1000;
inline constexpr int kMostSymbolRows = 500;

// What the terminal tells of itself beside TIOCGWINSZ.
struct TerminalLimits {
    int graphicWidth = 0, graphicHeight = 0;  // the largest sixel image; 0 unknown
    int cellWidth = 0, cellHeight = 0;        // a cell's pixels where TIOCGWINSZ has none; 0 unknown
};

struct Placement {
    int columns = 1, rows = 1;  // the cells it covers; for symbols, the canvas
    int left = 0;               // the first column, from 0
    // An image's pixels (sixel's as sent, kitty's and iTerm2's as shown);
    // 0 for symbols.
    int pixelWidth = 0, pixelHeight = 0;
};

// A `frameWidth` x `frameHeight` screen on a terminal of `size`, one row
// below it left free so that nothing scrolls, centred. An image is the
// screen at its own size or the largest whole multiple of it that fits the
// terminal's pixels (and, for sixel, its largest graphic); smaller only
// where even its own size does not fit; at its own size where the terminal
// gives no pixels, never at a guessed size. Symbols fill the terminal, at
// most one cell a pixel across and two rows of pixels a cell, cells taken
// as twice as high as wide where the terminal does not say.
Placement placePicture(TerminalMode mode, int frameWidth, int frameHeight, TerminalSize size,
                       const TerminalLimits& limits);

// The rows a sixel image of `height` rows takes: whole bands of six, and for
// a picture `scale` times its own size, a whole number of its own rows.
int sixelRows(int height, int scale);

// `size` with the cell's pixels from `limits` where TIOCGWINSZ had none, and
// everything bounded: at least 1 x 1 cells, at most 1..4096 pixels a cell.
TerminalSize boundedSize(TerminalSize size, const TerminalLimits& limits);

}  // namespace host
