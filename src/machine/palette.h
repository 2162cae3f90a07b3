#pragma once
#include <array>
#include <cstdint>

namespace pc98 {

// One 8-bit palette register. Its own type, not a character type, so that
// programming an entry cannot alias the program's stream and the machine's
// flags: the colour table's loop keeps those in registers.
struct PaletteByte {
    std::uint8_t value = 0;
    constexpr PaletteByte() = default;
    constexpr PaletteByte(std::uint8_t v) : value(v) {}
    constexpr operator std::uint8_t() const { return value; }
};

// The analogue palette: index at port A8h (no auto-increment), green, red and
// blue at AAh, ACh, AEh, 8 bits each.
struct Palette {
    struct Entry {
        PaletteByte green;
        PaletteByte red;
        PaletteByte blue;
    };
    std::array<Entry, 256> entries{};
    PaletteByte index;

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
