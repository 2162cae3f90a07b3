#pragma once
#include <array>
#include <cstdint>

namespace pc98 {

// The analogue palette: index at port A8h (no auto-increment), green, red and
// blue at AAh, ACh, AEh, 8 bits each.
struct Palette {
    struct Entry {
        std::uint8_t green = 0;
        std::uint8_t red = 0;
        std::uint8_t blue = 0;
    };
    std::array<Entry, 256> entries{};
    std::uint8_t index = 0;

    void reset() { *this = {}; }
};

}  // namespace pc98
