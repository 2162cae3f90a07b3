#include "host/screen/compositor.h"

#include <algorithm>
#include <cstring>

#include "text/utf8.h"
#include "host/screen/font.h"
#include "machine/machine.h"

namespace host {

namespace {

constexpr int kWidth = 640;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kCursorLines = 2;  // the underline: the cell's bottom two lines

// Attribute bits 7-5 are green, red, blue; bit 0 makes the cell visible.
bool visible(std::uint8_t attribute) { return attribute & 0x01; }
std::uint8_t attributeColour(std::uint8_t attribute) { return static_cast<std::uint8_t>(attribute >> 5); }

// Each visible cell whose glyph sets a pixel; the rest show the graphics.
void takeText(const pc98::Machine& machine, int height, Font& font, Frame& frame) {
    const pc98::TextScreen& text = machine.text;
    const int rows = std::min(text.rows, height / kCellHeight);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
            const auto& cell = text.at(row, column);
            if (!visible(cell.attribute) || cell.code == 0x20 || cell.code == 0) continue;
            const std::uint8_t* glyph = font.cellGlyph(cell.code);
            if (!glyph) continue;
            std::uint8_t any = 0;
            for (int y = 0; y < kCellHeight; ++y) any |= glyph[y];
            if (!any) continue;
            TextCell& out = frame.text.emplace_back();
            out.row = static_cast<std::uint16_t>(row);
            out.column = static_cast<std::uint16_t>(column);
            out.colour = attributeColour(cell.attribute);
            std::memcpy(out.bits.data(), glyph, kCellHeight);
        }
    }
}

void takeCursor(const pc98::Machine& machine, Frame& frame) {
    int row = machine.console.row();
    int column = machine.console.column();
    if (row < 0 || row >= machine.text.rows || column < 0 || column >= pc98::TextScreen::kColumns) return;
    if ((row + 1) * kCellHeight > frame.height) return;
    std::uint8_t attribute = machine.text.at(row, column).attribute;
    TextCell& out = frame.text.emplace_back();
    out.row = static_cast<std::uint16_t>(row);
    out.column = static_cast<std::uint16_t>(column);
    out.colour = attributeColour(visible(attribute) ? attribute : pc98::TextScreen::kWhite);
    for (int y = kCellHeight - kCursorLines; y < kCellHeight; ++y) out.bits[y] = 0xFF;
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
            text::appendUtf8(line, c < 0x20 || c == 0x7F ? U' ' : c);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(std::move(line));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

}  // namespace

void paintRgb(Frame& frame) {
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    frame.rgb.resize(pixels * 3);
    std::uint8_t* out = frame.rgb.data();
    if (frame.indices.size() == pixels && pixels > 0) {
        // One look-up a pixel, four bytes at once: the fourth lands on the
        // next pixel's first byte, which that pixel then writes.
        std::uint8_t colours[256 * 4] = {};
        for (std::size_t i = 0; i < 256; ++i) std::memcpy(&colours[4 * i], &frame.palette[3 * i], 3);
        const std::uint8_t* source = frame.indices.data();
        for (std::size_t i = 0; i + 1 < pixels; ++i) std::memcpy(out + 3 * i, &colours[4 * source[i]], 4);
        std::memcpy(out + 3 * (pixels - 1), &colours[4 * source[pixels - 1]], 3);
    } else {
        std::fill(frame.rgb.begin(), frame.rgb.end(), std::uint8_t{0});
    }
    for (const TextCell& cell : frame.text) {
        std::uint8_t colour[3];
        textColour(cell.colour, colour);
        for (int y = 0; y < kCellHeight; ++y) {
            std::uint8_t* row = out + ((static_cast<std::size_t>(cell.row) * kCellHeight + y) * frame.width +
                                       static_cast<std::size_t>(cell.column) * kCellWidth) * 3;
            for (int x = 0; x < kCellWidth; ++x) {
                if (cell.bits[y] & (0x80 >> x)) std::memcpy(row + 3 * x, colour, 3);
            }
        }
    }
}

Frame composeFrame(const pc98::Machine& machine, Font& font, FrameParts parts) {
    const pc98::CrtState& crt = machine.crt;
    Frame frame;
    frame.width = kWidth;
    frame.height = crt.lines();
    frame.graphics = crt.color256 && crt.graphicsOn;
    if (frame.graphics) {
        const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
        frame.indices.resize(pixels);
        machine.video.copyOut(frame.indices.data(), pixels);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& entry = machine.palette.entries[i];
            frame.palette[3 * i] = entry.red;
            frame.palette[3 * i + 1] = entry.green;
            frame.palette[3 * i + 2] = entry.blue;
        }
    }
    if (crt.textOn) {
        takeText(machine, frame.height, font, frame);
        if (crt.cursorOn && !machine.console.cursorHidden()) takeCursor(machine, frame);
        if (parts == FrameParts::All) frame.textRows = textRows(machine, font);
    }
    if (parts == FrameParts::All) paintRgb(frame);
    return frame;
}

bool screenColours(const Frame& frame, ScreenColours& out) {
    auto place = [&](const std::uint8_t* rgb, std::uint8_t& index) {
        for (std::size_t i = 0; i < out.colours.size(); ++i) {
            if (std::memcmp(out.colours[i].data(), rgb, 3) == 0) {
                index = static_cast<std::uint8_t>(i);
                return true;
            }
        }
        if (out.colours.size() == 256) return false;
        index = static_cast<std::uint8_t>(out.colours.size());
        out.colours.push_back({rgb[0], rgb[1], rgb[2]});
        return true;
    };
    if (frame.indices.empty()) {
        const std::uint8_t black[3] = {0, 0, 0};
        for (auto& i : out.graphicsIndex) i = 0;
        place(black, out.graphicsIndex[0]);
    } else {
        // Eight indices at a time are skipped while they repeat the last
        // eight: a screen is mostly runs, and a store per pixel was half the
        // cost of encoding a mostly black one.
        bool used[256] = {};
        const std::uint8_t* p = frame.indices.data();
        const std::size_t n = frame.indices.size();
        std::uint64_t last = 0;
        bool any = false;
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (any && word == last) continue;
            last = word;
            any = true;
            for (int k = 0; k < 8; ++k) used[p[i + k]] = true;
        }
        for (; i < n; ++i) used[p[i]] = true;
        for (int i = 0; i < 256; ++i)
            if (used[i] && !place(&frame.palette[3 * i], out.graphicsIndex[i])) return false;
    }
    bool textUsed[8] = {};
    for (const TextCell& cell : frame.text) textUsed[cell.colour & 7] = true;
    for (int c = 0; c < 8; ++c) {
        if (!textUsed[c]) continue;
        std::uint8_t rgb[3];
        textColour(static_cast<std::uint8_t>(c), rgb);
        if (!place(rgb, out.textIndex[c])) return false;
    }
    return true;
}


}  // namespace host
