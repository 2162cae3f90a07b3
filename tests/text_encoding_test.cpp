// The text encodings: Shift-JIS's lead and trail bytes and its JIS codes,
// CP932 against glibc's, UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <iconv.h>

#include "text/cp932.h"
#include "text/shift_jis.h"
#include "text/utf8.h"

namespace {

TEST(ShiftJis, PairsGiveTheirJisCodeAcrossTheCodeSpace) {
    struct Case {
        std::uint8_t lead, trail;
        std::uint16_t jis;
    };
    // Trail bytes below 7Fh, just above it, from 9Fh up, both lead byte
    // ranges, and a user-defined lead byte past JIS X 0208's rows.
    const Case cases[] = {{0x81, 0x40, 0x2121}, {0x81, 0x7E, 0x215F}, {0x81, 0x80, 0x2160}, {0x88, 0x9F, 0x3021},
                          {0x9F, 0xFC, 0x5E7E}, {0xE0, 0x40, 0x5F21}, {0xEA, 0xA4, 0x7426}, {0xF0, 0x40, 0x7F21}};
    for (const Case& c : cases) {
        EXPECT_EQ(text::shiftJisToJis(c.lead, c.trail), c.jis) << std::hex << c.jis;
        EXPECT_EQ(text::isJisX0208Pair(c.lead, c.trail), c.lead < 0xF0) << std::hex << c.jis;
    }
}

// Every JIS X 0208 code to its pair and back, and no other code to a pair.
TEST(ShiftJis, JisCodesAndPairsMapOneToOne) {
    int pairs = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const std::uint16_t pair = text::jisToShiftJis(static_cast<std::uint16_t>(code));
        const bool jis = (code >> 8) >= 0x21 && (code >> 8) <= 0x7E && (code & 0xFF) >= 0x21 && (code & 0xFF) <= 0x7E;
        ASSERT_EQ(pair != 0, jis) << std::hex << code;
        if (!pair) continue;
        ++pairs;
        const auto lead = static_cast<std::uint8_t>(pair >> 8), trail = static_cast<std::uint8_t>(pair & 0xFF);
        ASSERT_TRUE(text::isJisX0208Pair(lead, trail)) << std::hex << code;
        ASSERT_EQ(text::shiftJisToJis(lead, trail), code) << std::hex << code;
    }
    EXPECT_EQ(pairs, 94 * 94);
}

TEST(ShiftJis, LeadAndTrailBytesMakeOneCharacter) {
    struct Case {
        std::string_view bytes;
        std::size_t at, length;
    };
    const Case cases[] = {
        {"\x95\x5C", 0, 2},  // 表: its 5Ch is a trail byte
        {"\x81\x7F", 0, 1},  // 7Fh is no trail byte
        {"\xFC\xFC", 0, 2},  // the last lead and trail byte
        {"\xA0\x40", 0, 1},  // A0h leads nothing
        {"\xE0\x3F", 0, 1},  // below the trail bytes
        {"a\x81", 1, 1},      // a lead byte at the end is alone
        {"\xB1\x40", 0, 1},  // half-width katakana stands alone
    };
    for (const Case& c : cases) EXPECT_EQ(text::characterLength(c.bytes, c.at), c.length) << c.at;
}

// The built-in tables against glibc's own CP932, over every one- and
// two-byte sequence and every character, both ways: what the host prints and
// the names the DOS gives are what iconv would make of them.
TEST(Cp932, AgreesWithGlibcEverywhere) {
    iconv_t toUtf32 = iconv_open("UTF-32LE", "CP932");
    iconv_t fromUtf32 = iconv_open("CP932", "UTF-32LE");
    ASSERT_NE(toUtf32, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromUtf32, reinterpret_cast<iconv_t>(-1));
    auto glibcDecode = [&](const unsigned char* in, std::size_t length) -> char32_t {
        char* from = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
        unsigned char out[8];
        char* to = reinterpret_cast<char*>(out);
        std::size_t inLeft = length, outLeft = sizeof out;
        iconv(toUtf32, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toUtf32, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 4) return 0;
        return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    };
    auto glibcEncode = [&](char32_t c) -> std::string {
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        char* from = reinterpret_cast<char*>(in);
        char out[8];
        char* to = out;
        std::size_t inLeft = 4, outLeft = sizeof out;
        iconv(fromUtf32, nullptr, nullptr, nullptr, nullptr);
        if (iconv(fromUtf32, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return {};
        return std::string(out, sizeof out - outLeft);
    };
    int differences = 0;
    auto check = [&](const unsigned char* in, std::size_t length) {
        char32_t ours = 0;
        if (text::cp932::decode(in, length, ours) != static_cast<int>(length)) ours = 0;
        char32_t theirs = glibcDecode(in, length);
        if (ours != theirs && ++differences <= 10)
            ADD_FAILURE() << std::hex << "bytes " << +in[0] << " " << (length > 1 ? +in[1] : 0u) << " (" << length
                          << "): ours U+" << +ours << ", glibc's U+" << +theirs;
        if (!theirs) return;
        unsigned char encoded[2];
        int n = text::cp932::encode(theirs, encoded);
        std::string mine = n > 0 ? std::string(reinterpret_cast<char*>(encoded), n) : std::string();
        if (mine != glibcEncode(theirs) && ++differences <= 10) ADD_FAILURE() << std::hex << "U+" << +theirs << " encodes otherwise";
    };
    for (unsigned b = 0; b < 0x100; ++b) {
        unsigned char one[1] = {static_cast<unsigned char>(b)};
        if (!text::isLeadByte(one[0])) check(one, 1);
        for (unsigned t = 0; text::isLeadByte(one[0]) && t < 0x100; ++t) {
            unsigned char two[2] = {one[0], static_cast<unsigned char>(t)};
            check(two, 2);
        }
    }
    // Every character the other way too: glibc encodes some that no byte
    // sequence decodes to (the yen sign into 5Ch).
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        unsigned char encoded[2];
        int n = text::cp932::encode(c, encoded);
        std::string mine = n > 0 ? std::string(reinterpret_cast<char*>(encoded), n) : std::string();
        if (mine != glibcEncode(c) && ++differences <= 10) ADD_FAILURE() << std::hex << "U+" << +c << " encodes otherwise";
    }
    EXPECT_EQ(differences, 0);
    iconv_close(toUtf32);
    iconv_close(fromUtf32);
}

// The UTF-8 decoder over a string at a position: the length, or 0 with the
// character left as it was where none starts.
TEST(Utf8, DecodesAtAPosition) {
    const std::string text = "a\xE6\x83\x85\xC0\x80\xE3\x81";  // a, 情, an overlong NUL, a cut-off character
    struct Case {
        std::size_t at, length;
        char32_t c;
    };
    const Case cases[] = {{0, 1, U'a'}, {1, 3, U'\u60C5'}, {2, 0, U'?'}, {4, 0, U'?'}, {6, 0, U'?'}, {8, 0, U'?'}};
    for (const Case& c : cases) {
        char32_t got = U'?';
        EXPECT_EQ(text::decodeUtf8(text, c.at, got), c.length) << c.at;
        EXPECT_EQ(got, c.c) << c.at;
    }
}

}  // namespace
