#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// One character of UTF-8 from `in`: its length, 0 when the input ends
// inside it, -1 when the bytes are no character (overlong forms,
// surrogates and values past U+10FFFF among them).
int decodeUtf8(const unsigned char* in, std::size_t left, char32_t& c);
// The same at text[at]: the character's length, 0 where none starts there
// (c is then left as it was).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& c);

bool isUtf8(std::string_view text);

// `c`, a Unicode scalar value, as UTF-8 into out[0..3]: its length. And
// the same appended to a string.
int encodeUtf8(char32_t c, unsigned char* out);
void appendUtf8(std::string& out, char32_t c);

}  // namespace text
