#include "text/utf8.h"

namespace text {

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

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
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

}  // namespace text
