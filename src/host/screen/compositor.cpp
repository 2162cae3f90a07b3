#include "host/screen/compositor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/screen/font.h"
#include "machine/machine.h"

namespace host {

namespace {

constexpr int kWidth = 640;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kCursorLines = 2;  // the underline: the cell's bottom two lines

struct Rgb {
    std::uint8_t red, green, blue;
};

// Attribute bits 7-5 are green, red, blue; bit 0 makes the cell visible.
bool visible(std::uint8_t attribute) { return attribute & 0x01; }
Rgb attributeColour(std::uint8_t attribute) {
    auto full = [](bool on) { return static_cast<std::uint8_t>(on ? 255 : 0); };
    return {full(attribute & 0x40), full(attribute & 0x80), full(attribute & 0x20)};
}

void put(Frame& frame, int x, int y, Rgb colour) {
    std::uint8_t* p = frame.rgb.data() + (static_cast<std::size_t>(y) * frame.width + x) * 3;
    p[0] = colour.red;
    p[1] = colour.green;
    p[2] = colour.blue;
}

// Each pixel one look-up of its colour, four bytes at once: the fourth lands
// on the next pixel's first byte, which that pixel then writes.
void drawGraphics(pc98::Machine& machine, Frame& frame) {
    std::array<std::uint8_t, 256 * 4> colours{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto& entry = machine.palette.entries[i];
        colours[4 * i] = entry.red;
        colours[4 * i + 1] = entry.green;
        colours[4 * i + 2] = entry.blue;
    }
    const std::uint8_t* source = machine.video.data();
    std::uint8_t* out = frame.rgb.data();
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    if (pixels == 0) return;
    for (std::size_t i = 0; i + 1 < pixels; ++i) std::memcpy(out + 3 * i, &colours[4 * source[i]], 4);
    std::memcpy(out + 3 * (pixels - 1), &colours[4 * source[pixels - 1]], 3);
}

// The character a cell shows, with the glyph column its left edge starts at
// (8 for the right half of a full-width character).
struct CellShape {
    char32_t character = 0;
    int glyphColumn = 0;
};

CellShape cellShape(Font& font, const pc98::TextScreen::Cell& cell) {
    if (!visible(cell.attribute)) return {};
    return {font.cellCharacter(cell.code), pc98::TextScreen::isRightHalf(cell.code) ? kCellWidth : 0};
}

void drawText(const pc98::Machine& machine, Frame& frame, Font& font) {
    const pc98::TextScreen& text = machine.text;
    const int rows = std::min(text.rows, frame.height / kCellHeight);

    std::vector<char32_t> used;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
            if (char32_t c = cellShape(font, text.at(row, column)).character) used.push_back(c);
        }
    }
    font.load(used);

    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
            const auto& cell = text.at(row, column);
            CellShape shape = cellShape(font, cell);
            const Glyph* glyph = shape.character ? font.glyph(shape.character) : nullptr;
            if (!glyph || shape.glyphColumn >= glyph->width) continue;
            Rgb colour = attributeColour(cell.attribute);
            for (int y = 0; y < kCellHeight; ++y) {
                for (int x = 0; x < kCellWidth; ++x) {
                    if (glyph->set(shape.glyphColumn + x, y))
                        put(frame, column * kCellWidth + x, row * kCellHeight + y, colour);
                }
            }
        }
    }
}

void drawCursor(const pc98::Machine& machine, Frame& frame) {
    int row = machine.console.row();
    int column = machine.console.column();
    if (row < 0 || row >= machine.text.rows || column < 0 || column >= pc98::TextScreen::kColumns) return;
    if ((row + 1) * kCellHeight > frame.height) return;
    std::uint8_t attribute = machine.text.at(row, column).attribute;
    Rgb colour = attributeColour(visible(attribute) ? attribute : pc98::TextScreen::kWhite);
    for (int y = kCellHeight - kCursorLines; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) put(frame, column * kCellWidth + x, row * kCellHeight + y, colour);
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What the text cells say, for a frontend that prints it rather than draws it.
// A full-width character stands once, for its left cell; an invisible cell or a
// control code reads as a space.
std::vector<std::string> textRows(const pc98::Machine& machine, Font& font) {
    const pc98::TextScreen& text = machine.text;
    std::vector<std::string> rows;
    for (int row = 0; row < text.rows; ++row) {
        std::string line;
        for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
            const auto& cell = text.at(row, column);
            if (pc98::TextScreen::isRightHalf(cell.code)) continue;
            char32_t c = visible(cell.attribute) ? font.cellCharacter(cell.code) : U' ';
            appendUtf8(line, c < 0x20 || c == 0x7F ? U' ' : c);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(std::move(line));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

}  // namespace

Frame composeFrame(pc98::Machine& machine, Font& font) {
    const pc98::CrtState& crt = machine.crt;
    Frame frame;
    frame.width = kWidth;
    frame.height = crt.lines();
    frame.rgb.assign(static_cast<std::size_t>(frame.width) * frame.height * 3, 0);
    frame.graphics = crt.color256 && crt.graphicsOn;
    if (frame.graphics) drawGraphics(machine, frame);
    if (crt.textOn) {
        drawText(machine, frame, font);
        frame.textRows = textRows(machine, font);
        if (crt.cursorOn && !machine.console.cursorHidden()) drawCursor(machine, frame);
    }
    return frame;
}

}  // namespace host
