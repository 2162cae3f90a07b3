#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/base/options.h"

namespace host {

// The guest's console bytes (escape sequences already removed by the
// machine's console) made fit for a Linux terminal or file:
// - Shift-JIS becomes UTF-8 as CP932 has it (5Ch is the backslash), or
//   stays as it is with Encoding::ShiftJis; a byte that is no character,
//   or a C1 control, becomes U+FFFD (in Shift-JIS mode '?'), so that no
//   lone 80h-9Fh byte reaches a terminal (9Dh is an 8-bit OSC);
// - CR LF becomes LF; a lone CR stays CR (back to the line start, as on the
//   PC-98 console); a CR at the very end is dropped;
// - every other control character (00h-1Fh but TAB and LF, and 7Fh) is shown
//   in caret notation: ESC as "^[", DEL as "^?".
// A Shift-JIS pair or a CR LF split across two writes is put together again.
class Transcript {
public:
    using Sink = std::function<void(std::string_view)>;

    Transcript(Encoding encoding, Sink sink);

    void write(const std::uint8_t* bytes, std::size_t count);
    void finish();  // what a split pair or CR still holds back

private:
    void put(std::uint8_t byte);
    void character(const std::uint8_t* bytes, std::size_t count);  // one Shift-JIS character
    void control(std::uint8_t byte);

    Encoding encoding_;
    Sink sink_;
    std::string out_;
    std::uint8_t lead_ = 0;  // first byte of a Shift-JIS pair
    bool carriageReturn_ = false;
};

}  // namespace host
