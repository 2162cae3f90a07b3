#include "host/frontends/terminal/text_layer.h"

#include <algorithm>
#include <cstdlib>

#include "text/utf8.h"

namespace host {

namespace {

constexpr int kTextColumns = 80;
constexpr int kCellHeight = 16;  // pixels of a text row in the frame
// Blank columns that part two runs of text on a row: the panel's labels
// stand up to six blanks before their colons, which must stay under each other.
constexpr int kRunGap = 8;

bool harmless(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;                     // C0, DEL, C1
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)) return false;  // zero-width, direction
    if ((c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F)) return false;
    if (c >= 0x0300 && c <= 0x036F) return false;  // combining marks would join the cell before
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// What a text cell holds takes one cell when it is ASCII or half-width
// katakana; every other character comes from a JIS code, full-width.
int cellsOf(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2; }

// The attribute colour of each text cell whose glyph sets a pixel, -1 where
// none does; the cursor's cell comes after the text's, so a glyph's wins.
std::vector<int> cellColours(const Frame& frame, int rows) {
    std::vector<int> colours(static_cast<std::size_t>(rows) * kTextColumns, -1);
    for (const TextCell& cell : frame.text) {
        if (cell.row >= rows || cell.column >= kTextColumns) continue;
        int& colour = colours[static_cast<std::size_t>(cell.row) * kTextColumns + cell.column];
        if (colour < 0) colour = cell.colour & 7;
    }
    return colours;
}

std::uint32_t glyphColour(const std::vector<int>& colours, int row, int column, int cells) {
    const std::size_t at = static_cast<std::size_t>(row) * kTextColumns + static_cast<std::size_t>(column);
    int colour = colours[at];
    if (colour < 0 && cells == 2) colour = colours[at + 1];  // a full-width glyph drawn in its right half only
    // Black ink comes out white, as where no glyph is drawn: black is the
    // empty screen's colour, never taken for a glyph's.
    if (colour <= 0) return 0xFFFFFF;
    std::uint8_t rgb[3];
    textColour(static_cast<std::uint8_t>(colour), rgb);
    return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

struct Run {
    int row;
    int column;               // of its first cell
    int cells;                // to the end of its last character
    std::size_t first, end;   // its characters
};

int luminance(std::uint32_t rgb) {
    return (2 * static_cast<int>(rgb >> 16 & 0xFF) + 5 * static_cast<int>(rgb >> 8 & 0xFF) +
            static_cast<int>(rgb & 0xFF)) / 8;
}

}  // namespace

std::vector<TextCharacter> textCharacters(const Frame& frame) {
    std::vector<TextCharacter> characters;
    const int rows = std::min<int>(static_cast<int>(frame.textRows.size()), frame.height / kCellHeight);
    const std::vector<int> colours = cellColours(frame, rows);
    for (int row = 0; row < rows; ++row) {
        const std::string& text = frame.textRows[static_cast<std::size_t>(row)];
        int column = 0;
        for (std::size_t at = 0; at < text.size() && column < kTextColumns;) {
            char32_t c = U'\uFFFD';  // for a byte that starts no character
            const std::size_t length = text::decodeUtf8(text, at, c);
            at += length > 0 ? length : 1;
            const int cells = std::min(cellsOf(c), kTextColumns - column);
            if (!harmless(c)) c = U' ';
            if (c != U' ' && c != U'\u3000')
                characters.push_back({row, column, cells, c, glyphColour(colours, row, column, cells)});
            column += cells;
        }
    }
    return characters;
}

std::vector<TextCharacter> placeText(const std::vector<TextCharacter>& characters, int textRows, int width, int height) {
    std::vector<TextCharacter> placed;
    if (textRows <= 0 || width <= 0 || height <= 0) return placed;
    std::vector<Run> runs;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const TextCharacter& c = characters[i];
        if (!runs.empty() && runs.back().row == c.row && c.column - (runs.back().column + runs.back().cells) < kRunGap) {
            runs.back().cells = c.column + c.cells - runs.back().column;
            runs.back().end = i + 1;
        } else {
            runs.push_back({c.row, c.column, c.cells, i, i + 1});
        }
    }
    int lastRow = -1, lastCanvasRow = -1, rowEnd = 0;  // the canvas row in use and where its last run ended
    for (const Run& run : runs) {
        if (run.row != lastRow) {
            int y = run.row * height / textRows;
            if (y <= lastCanvasRow) y = lastCanvasRow + 1;
            if (y >= height) break;
            lastRow = run.row;
            lastCanvasRow = y;
            rowEnd = 0;
        }
        int x = run.column * width / kTextColumns;
        if (x < rowEnd) x = rowEnd;
        if (x + run.cells > width) x = std::max(rowEnd, width - run.cells);
        for (std::size_t i = run.first; i < run.end; ++i) {
            TextCharacter c = characters[i];
            c.column = x + (c.column - run.column);
            c.row = lastCanvasRow;
            if (c.column + c.cells > width) break;
            placed.push_back(c);
        }
        rowEnd = x + run.cells + 1;
    }
    return placed;
}

std::uint32_t backgroundUnder(const Frame& frame, int x, int y, int width, int height, std::uint32_t textColour) {
    const int x0 = x * frame.width / width, x1 = std::max(x0 + 1, (x + 1) * frame.width / width);
    const int y0 = y * frame.height / height, y1 = std::max(y0 + 1, (y + 1) * frame.height / height);
    long sum[3] = {0, 0, 0}, count = 0;
    for (int py = y0; py < std::min(y1, frame.height); ++py) {
        for (int px = x0; px < std::min(x1, frame.width); ++px) {
            const std::uint8_t* p = frame.pixel(px, py);
            if ((static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) == textColour) continue;
            for (int i = 0; i < 3; ++i) sum[i] += p[i];
            ++count;
        }
    }
    std::uint32_t rgb = 0;
    if (count > 0)
        rgb = static_cast<std::uint32_t>(sum[0] / count) << 16 | static_cast<std::uint32_t>(sum[1] / count) << 8 |
              static_cast<std::uint32_t>(sum[2] / count);
    // The glyph's strokes read against the picture on the PC-98; a cell has
    // one colour behind one character, which must leave it readable.
    if (std::abs(luminance(rgb) - luminance(textColour)) < 96) {
        const bool darkText = luminance(textColour) < 128;
        std::uint32_t mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            std::uint32_t channel = rgb >> shift & 0xFF;
            channel = darkText ? (channel + 3 * 255) / 4 : channel / 4;
            mixed |= channel << shift;
        }
        rgb = mixed;
    }
    return rgb;
}

std::string textScreenLines(const std::vector<std::string>& rows) {
    std::string out;
    bool started = false;
    for (const std::string& row : rows) {
        started = started || !row.empty();
        if (started) out += row + "\n";
    }
    return out;
}

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \r\t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \r\t") - first + 1);
}

}  // namespace

bool saysMoreThan(std::string_view said, const std::vector<std::string>& rows) {
    while (!said.empty()) {
        const std::size_t end = std::min(said.find('\n'), said.size());
        const std::string_view line = trimmed(said.substr(0, end));
        said.remove_prefix(std::min(end + 1, said.size()));
        if (line.empty()) continue;
        bool shown = false;
        for (const std::string& row : rows) shown = shown || trimmed(row) == line;
        if (!shown) return true;
    }
    return false;
}

}  // namespace host
