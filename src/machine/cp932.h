#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc98::cp932 {

// CP932 as glibc's iconv has it, from tables made at build time
// (tools/make_cp932_table.py): converting costs no converter modules to load
// at run time, which was a fifth of a run's start-up.

// One character from `in`: its length, 0 when the input ends inside it, -1
// when the bytes are no character.
int decode(const unsigned char* in, std::size_t left, char32_t& c);

// `c` into out[0..1]: its length, or -1 when CP932 has no such character.
int encode(char32_t c, unsigned char* out);

// One character of UTF-8 from `in`: its length, 0 when the input ends
// inside it, -1 when the bytes are no character (overlong forms,
// surrogates and values past U+10FFFF among them).
int decodeUtf8(const unsigned char* in, std::size_t left, char32_t& c);
// The same at text[at]: the character's length, 0 where none starts there
// (c is then left as it was).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& c);

// `c`, a Unicode scalar value, as UTF-8 into out[0..3]: its length. And
// the same appended to a string.
int encodeUtf8(char32_t c, unsigned char* out);
void appendUtf8(std::string& out, char32_t c);

// A JIS X 0208 code (row byte high, cell byte low, 21h-7Eh each) as the
// Shift-JIS pair that stands for it; 0 when it is no JIS code.
std::uint16_t jisToShiftJis(std::uint16_t jis);
// A Shift-JIS lead and trail byte as JIS X 0208 row and cell; false for a
// pair that is none.
bool shiftJisToJis(unsigned lead, unsigned trail, unsigned& row, unsigned& cell);

}  // namespace pc98::cp932
