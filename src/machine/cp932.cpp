#include "machine/cp932.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "machine/dos_names.h"

namespace pc98::cp932 {

namespace {

struct CodePair {
    std::uint16_t from;
    std::uint16_t to;
};

#include "machine/cp932_table.inc"  // made at build time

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
    if (!isDosLeadByte(static_cast<std::uint8_t>(b))) return -1;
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
    if (c == 0xA5 || c == 0x203E) {  // yen sign and overline, as glibc has them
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

int decodeUtf8(const unsigned char* in, std::size_t left, char32_t& c) {
    if (left == 0) return 0;
    unsigned b = in[0];
    int length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : -1;
    if (length < 0) return -1;
    char32_t value = length == 1 ? b : b & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= left) return 0;
        if ((in[i] & 0xC0) != 0x80) return -1;
        value = value << 6 | (in[i] & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    c = value;
    return length;
}

std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& c) {
    if (at >= text.size()) return 0;
    const int length = decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, c);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

int encodeUtf8(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | c >> 18);
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

void appendUtf8(std::string& out, char32_t c) {
    unsigned char bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(encodeUtf8(c, bytes)));
}

std::uint16_t jisToShiftJis(std::uint16_t jis) {
    unsigned row = jis >> 8;
    unsigned cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return 0;
    unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

bool shiftJisToJis(unsigned lead, unsigned trail, unsigned& row, unsigned& cell) {
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF))) return false;
    if (!isDosTrailByte(static_cast<std::uint8_t>(trail))) return false;
    row = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2 - 1;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x7E;
    } else {
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return true;
}

}  // namespace pc98::cp932
