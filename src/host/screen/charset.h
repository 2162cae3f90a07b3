#pragma once
#include <cstdint>

namespace host {

// Shift-JIS byte classes (CP932).
inline bool isShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isShiftJisTrail(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A JIS X 0208 code (row byte high, cell byte low, 21h-7Eh each) as the
// Shift-JIS pair that stands for it; 0 when it is no JIS code.
std::uint16_t jisToShiftJis(std::uint16_t jis);

}  // namespace host
