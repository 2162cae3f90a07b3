// Run at build time (under node): writes the lines of unifont_jp.hex that
// a text cell can ever show, in the file's own order, so that the page
// carries a tenth of the font and its Font reads it as it reads the whole.
// Which characters those are is asked of Font::cellCharacter itself, in the
// same build as the page, so that the two cannot disagree.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_set>

#include "host/screen/font.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_subset UNIFONT_JP_HEX OUTPUT\n");
        return 2;
    }
    host::Font font(".", nullptr);  // cellCharacter opens no file
    std::unordered_set<char32_t> shown;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (char32_t c = font.cellCharacter(static_cast<std::uint16_t>(code))) shown.insert(c);
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "font_subset: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    std::string line;
    std::size_t kept = 0;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos || colon > 6) continue;
        if (line.find_first_not_of("0123456789ABCDEFabcdef") != colon) continue;
        char32_t c = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
        if (!shown.count(c)) continue;
        out << line << '\n';
        ++kept;
    }
    out.close();
    if (!out || kept == 0) {
        std::fprintf(stderr, "font_subset: nothing written to %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "font_subset: %zu of %zu characters\n", kept, shown.size());
    return 0;
}
