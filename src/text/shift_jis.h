#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// Shift-JIS as the PC-98's DOS has it (code page 932): a double-byte
// character is a lead byte and a trail byte; ASCII and the half-width
// katakana A1h-DFh stand alone.

constexpr bool isLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Bytes of the character at s[i]: 2 for a lead byte with its trail byte, else 1.
constexpr std::size_t characterLength(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && isLeadByte(static_cast<std::uint8_t>(s[i])) &&
                   isTrailByte(static_cast<std::uint8_t>(s[i + 1]))
               ? 2
               : 1;
}

// The JIS code (row byte high, cell byte low) a lead and a trail byte stand
// for: each lead byte covers two rows, the trail byte says which one and the
// cell within it. Lead bytes past EFh (the user-defined characters) give rows
// past 7Eh.
constexpr std::uint16_t shiftJisToJis(std::uint8_t lead, std::uint8_t trail) {
    int row = (lead - (lead <= 0x9F ? 0x70 : 0xB0)) * 2;
    int cell;
    if (trail >= 0x9F) {
        cell = trail - 0x7E;
    } else {
        --row;
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return static_cast<std::uint16_t>(row << 8 | cell);
}

// A pair inside JIS X 0208's 94 rows: lead 81h-9Fh or E0h-EFh and a trail byte.
constexpr bool isJisX0208Pair(std::uint8_t lead, std::uint8_t trail) {
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) && isTrailByte(trail);
}

// A JIS X 0208 code (21h-7Eh each byte) as the Shift-JIS pair that stands for
// it, lead byte high; 0 when it is no JIS code.
constexpr std::uint16_t jisToShiftJis(std::uint16_t jis) {
    const unsigned row = jis >> 8;
    const unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    const unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return static_cast<std::uint16_t>(lead << 8 | trail);
}

}  // namespace text
