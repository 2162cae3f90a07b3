// Text from outside on its way to a terminal: controls, bytes that are no
// character and the bidirectional overrides never get through.
#include <gtest/gtest.h>

#include <string>

#include "host/base/sanitise.h"

namespace {

using host::Encoding;

TEST(Sanitise, Utf8LineKeepsCharactersAndDefusesTheRest) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"CAT.BMP", "CAT.BMP"},
        {"\u732b\u306e\u5199\u771f.bmp", "\u732b\u306e\u5199\u771f.bmp"},
        {"--\x1b]52;c;cHdu\x1b\\\x1b]0;pwned\x07.bmp", "--?]52;c;cHdu?\\?]0;pwned?.bmp"},  // OSC 52 and a title
        {"a\nb\tc\rd\x7f", "a?b?c?d?"},                                                     // one line stays one
        {"\xc2\x9d" "0;x\xc2\x9c", "?0;x?"},                                              // C1 as UTF-8
        {"\x9d" "0;x\x9c", "\ufffd0;x\ufffd"},                                             // C1 as lone bytes
        {"evil\u202egnp.bmp", "evil?gnp.bmp"},
        {"\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u2029", "????????\u2029"},
        {"\xe3\x81", "\ufffd\ufffd"},                   // cut short
        {"\xc0\xaf\xed\xa0\x80", "\ufffd\ufffd\ufffd\ufffd\ufffd"},  // overlong, surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(host::sanitise(c.in, Encoding::Utf8), c.out) << c.in;
}

TEST(Sanitise, ShiftJisLineKeepsCharactersAndDefusesTheRest) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"\x94\x4c.BMP", "\x94\x4c.BMP"},                  // a kanji
        {"\xb1\xdd", "\xb1\xdd"},                           // half-width katakana
        {"\x9d" "0;pwned\x9c", "?0;pwned?"},              // lone C1 bytes
        {"\x1b]0;t\x07", "?]0;t?"},
        {"\x80\xa0\xfd\xfe\xff\x82", "??????"},            // no character; a lead byte at the end
        {"\x9d\x9c", "\x9d\x9c"},                           // lead and trail: a character
    };
    for (const Case& c : cases) EXPECT_EQ(host::sanitise(c.in, Encoding::ShiftJis), c.out) << c.in;
}

}  // namespace
