#include "host/screen/charset.h"

#include <cerrno>

namespace host {

std::uint16_t jisToShiftJis(std::uint16_t jis) {
    unsigned row = jis >> 8;
    unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

Iconv::~Iconv() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
}

bool Iconv::ready() {
    if (!tried_) {
        tried_ = true;
        handle_ = iconv_open(to_.c_str(), from_.c_str());
    }
    return handle_ != reinterpret_cast<iconv_t>(-1);
}

std::optional<std::string> Iconv::convert(std::string_view input) {
    if (!ready()) return std::nullopt;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a failed call may leave a shift state behind
    std::string output(input.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(input.data());  // iconv's prototype is not const-correct
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    while (inLeft > 0) {
        if (iconv(handle_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) continue;
        if (errno != E2BIG) return std::nullopt;
        std::size_t used = output.size() - outLeft;
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = output.size() - used;
    }
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace host
