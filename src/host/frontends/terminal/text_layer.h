#pragma once
// The PC-98 text screen in the terminal: its characters laid over a symbols
// canvas as real text, and its rows as printed lines after the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen/compositor.h"

namespace host {

// One character of the text screen: where it stands (text cells, or cells
// of a canvas once placed), how many cells it takes (2: full-width), and
// the colour its glyph is drawn in (0xRRGGBB).
struct TextCharacter {
    int row = 0;
    int column = 0;
    int cells = 1;
    char32_t character = U' ';
    std::uint32_t colour = 0xFFFFFF;
    bool operator==(const TextCharacter&) const = default;
};

// The characters a frame's text screen shows, blanks left out, read from its
// text rows: a full-width character took two cells, anything that could
// move the terminal's cursor or change its state (C0, DEL, C1, zero-width
// and direction marks) reads as a blank. A character's colour is the
// attribute colour of its cell in the frame's text layer (a full-width
// character's left one, or its right one where the left draws nothing; a
// glyph's before the cursor's); white where there is none, and for black ink.
std::vector<TextCharacter> textCharacters(const Frame& frame);

// The characters moved onto a canvas of `width` x `height` cells showing the
// whole frame, whose text screen has `textRows` rows of 80 columns. A row of
// text goes to the canvas row where its top edge falls; a run of text
// (characters with fewer than eight blanks between them) starts at the
// canvas column where its first cell's left edge falls, and its cells follow
// one terminal cell each (two for a full-width character), so that words
// stay words and the panel's colons stay under each other.
// A canvas of 80 columns or more holds every run so. On a narrower one a run
// starts no earlier than one cell after the run before it, is pulled left
// to end at the right edge if it would go past it (so that the panel at
// column 53 stays whole at the right), and loses what still does not fit.
// A canvas of fewer rows than the text screen puts a row that would land on
// a row already used on the next free one, and drops what falls off the
// bottom.
std::vector<TextCharacter> placeText(const std::vector<TextCharacter>& characters, int textRows, int width, int height);

// The colour the picture shows around a glyph in canvas cell (x, y) of a
// `width` x `height` canvas over `frame`: the mean of the cell's pixels
// that are not the text's colour, darkened where it would be too close to
// the text's brightness to read it.
std::uint32_t backgroundUnder(const Frame& frame, int x, int y, int width, int height, std::uint32_t textColour);

// The text screen's rows as the terminal prints them after the run: from the
// first row that holds a character, one line each.
std::string textScreenLines(const std::vector<std::string>& rows);

// Whether `said` (text the program printed, lines) holds a line that none of
// the text screen's `rows` shows, blanks at either end aside.
bool saysMoreThan(std::string_view said, const std::vector<std::string>& rows);

}  // namespace host
