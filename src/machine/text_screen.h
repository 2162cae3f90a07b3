#pragma once
#include <array>
#include <cstdint>

namespace pc98 {

// The text VRAM: 80 columns of character code and attribute, 25 rows at 400
// lines and 30 at 480. A full-width character fills two cells: the left cell
// holds its JIS code, the right one the same code with bit 7 of the low byte
// set (how the hardware marks the right half).
struct TextScreen {
    static constexpr int kColumns = 80;
    static constexpr int kMaxRows = 30;
    static constexpr std::uint16_t kBlankCode = 0x0020;
    static constexpr std::uint8_t kWhite = 0xE1;  // bits 7-5 G R B, bit 0 visible

    struct Cell {
        std::uint16_t code = kBlankCode;
        std::uint8_t attribute = kWhite;
        bool operator==(const Cell&) const = default;
    };

    std::array<Cell, kColumns * kMaxRows> cells{};
    int rows = 25;

    Cell& at(int row, int column) { return cells[row * kColumns + column]; }
    const Cell& at(int row, int column) const { return cells[row * kColumns + column]; }
    void clear() { cells.fill(Cell{}); }
    void reset() { clear(); rows = 25; }

    // The right half of a full-width character (JIS code, low byte bit 7 set).
    static bool isRightHalf(std::uint16_t code) { return code > 0xff && (code & 0x80); }
};

}  // namespace pc98
