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

    static constexpr std::uint16_t kIndexPort = 0xA8;
    static constexpr std::uint16_t kGreenPort = 0xAA;
    static constexpr std::uint16_t kRedPort = 0xAC;
    static constexpr std::uint16_t kBluePort = 0xAE;

    // A write to one of the four palette ports; false for any other port.
    bool write(std::uint16_t port, std::uint8_t value) {
        switch (port) {
        case kIndexPort: index = value; return true;
        case kGreenPort: entries[index].green = value; return true;
        case kRedPort: entries[index].red = value; return true;
        case kBluePort: entries[index].blue = value; return true;
        default: return false;
        }
    }

    void reset() { *this = {}; }
};

}  // namespace pc98
