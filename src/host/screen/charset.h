#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>

namespace host {

// Shift-JIS byte classes (CP932).
inline bool isShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isShiftJisTrail(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A JIS X 0208 code (row byte high, cell byte low, 21h-7Eh each) as the
// Shift-JIS pair that stands for it; 0 when it is no JIS code.
std::uint16_t jisToShiftJis(std::uint16_t jis);

// One iconv conversion, opened at its first use (opening loads the
// converter's modules, which a run that never converts should not pay for)
// and reused.
class Iconv {
public:
    Iconv(const char* to, const char* from) : to_(to), from_(from) {}
    ~Iconv();
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ready();  // opens it if not yet tried
    // The whole input converted, or nothing when any of it does not convert.
    std::optional<std::string> convert(std::string_view input);

private:
    std::string to_;
    std::string from_;
    bool tried_ = false;
    iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace host
