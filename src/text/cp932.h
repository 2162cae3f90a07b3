#pragma once
#include <cstddef>

namespace text::cp932 {

// CP932 (Shift-JIS with Microsoft's additions) and Unicode, as glibc's iconv
// has them, from tables made at build time (tools/make_cp932_table.py): no
// converter modules to load at run time.

// One character from `in`: its length, 0 when the input ends inside it, -1
// when the bytes are no character.
int decode(const unsigned char* in, std::size_t left, char32_t& c);

// `c` into out[0..1]: its length, or -1 when CP932 has no such character.
// The yen sign and the overline become 5Ch and 7Eh, as glibc has them.
int encode(char32_t c, unsigned char* out);

}  // namespace text::cp932
