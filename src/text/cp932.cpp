#include "text/cp932.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/shift_jis.h"

namespace text::cp932 {

namespace {

struct CodePair {
    std::uint16_t from;
    std::uint16_t to;
};

#include "text/cp932_table.inc"  // made at build time

std::uint16_t lookUp(const CodePair* begin, const CodePair* end, std::uint32_t key) {
    if (key > 0xFFFF) return 0;
    const CodePair* at = std::lower_bound(begin, end, key, [](const CodePair& p, std::uint32_t k) { return p.from < k; });
    return at != end && at->from == key ? at->to : 0;
}

}  // namespace

int decode(const unsigned char* in, std::size_t left, char32_t& c) {
    if (left == 0) return 0;
    unsigned b = in[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xA1 && b <= 0xDF) {
        c = 0xFF61 + (b - 0xA1);  // half-width katakana
        return 1;
    }
    if (!isLeadByte(static_cast<std::uint8_t>(b))) return -1;
    if (left < 2) return 0;
    std::uint16_t u = lookUp(std::begin(kDecode), std::end(kDecode), b << 8 | in[1]);
    if (!u) return -1;
    c = u;
    return 2;
}

int encode(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c == 0xA5 || c == 0x203E) {  // yen sign and overline
        out[0] = c == 0xA5 ? 0x5C : 0x7E;
        return 1;
    }
    if (c >= 0xFF61 && c <= 0xFF9F) {
        out[0] = static_cast<unsigned char>(c - 0xFF61 + 0xA1);
        return 1;
    }
    std::uint16_t pair = lookUp(std::begin(kEncode), std::end(kEncode), c);
    if (!pair) return -1;
    out[0] = static_cast<unsigned char>(pair >> 8);
    out[1] = static_cast<unsigned char>(pair & 0xFF);
    return 2;
}

}  // namespace text::cp932
