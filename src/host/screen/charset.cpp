#include "host/screen/charset.h"

namespace host {

std::uint16_t jisToShiftJis(std::uint16_t jis) {
    unsigned row = jis >> 8;
    unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

}  // namespace host
