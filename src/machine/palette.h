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

    // Writes (`port`, `value` members) in order for as long as they go to the
    // four palette ports: how many that was. The index stays in a register
    // meanwhile, where the byte stores into the entries would otherwise make
    // the compiler read it back every time.
    template <typename Write>
    int writeEach(const Write* writes, int count) {
        std::uint8_t at = index;
        int done = 0;
        for (; done < count; ++done) {
            const std::uint8_t value = writes[done].value;
            const std::uint16_t port = writes[done].port;
            if (port == kIndexPort) at = value;
            else if (port == kGreenPort) entries[at].green = value;
            else if (port == kRedPort) entries[at].red = value;
            else if (port == kBluePort) entries[at].blue = value;
            else break;
        }
        index = at;
        return done;
    }

    // OUTs to the index, green, red and blue ports, in that order.
    void writeEntry(std::uint8_t at, std::uint8_t green, std::uint8_t red, std::uint8_t blue) {
        index = at;
        entries[at] = {green, red, blue};
    }

    void reset() { *this = {}; }
};

}  // namespace pc98
