// make_font_rom UNIFONT_JP.HEX OUT: the PC-98's character generator ROM, as
// pixvu reads it, drawn from GNU Unifont's Japanese build. The layout is the
// FONT.ROM dump that PC-98 emulators read (288768 bytes):
//   0x00000  256 glyphs of 8 x 8 by their byte (left blank: the screen never uses them)
//   0x00800  256 glyphs of 8 x 16 by their byte: ASCII, half-width katakana
//   0x01800  JIS rows 21h-7Ch, 96 cells each (20h-7Fh), 32 bytes a glyph:
//            the left half's 16 rows, then the right half's
// Unifont holds its glyphs by Unicode: each byte and each JIS code is taken
// to Unicode through CP932 as the machine decodes it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/cp932.h"
#include "text/shift_jis.h"

namespace {

constexpr std::size_t kHalfStart = 0x800;
constexpr std::size_t kFullStart = 0x1800;
constexpr int kFirstRow = 0x21, kLastRow = 0x7C, kCellsPerRow = 96;
constexpr std::size_t kRomBytes = kFullStart + std::size_t{kLastRow - kFirstRow + 1} * kCellsPerRow * 32;

struct Glyph {
    int width = 0;                  // 8 or 16
    std::uint16_t rows[16] = {};    // bit 15 the leftmost pixel
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "XXXX:" and 32 or 64 hex digits; other lines are skipped.
bool parseLine(const std::string& line, char32_t& character, Glyph& glyph) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) return false;
    character = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        int d = hexDigit(line[i]);
        if (d < 0) return false;
        character = character * 16 + static_cast<char32_t>(d);
    }
    std::string bits = line.substr(colon + 1);
    while (!bits.empty() && (bits.back() == '\n' || bits.back() == '\r')) bits.pop_back();
    if (bits.size() != 32 && bits.size() != 64) return false;
    glyph.width = bits.size() == 32 ? 8 : 16;
    const std::size_t digits = static_cast<std::size_t>(glyph.width / 4);
    for (int y = 0; y < 16; ++y) {
        unsigned row = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            int d = hexDigit(bits[y * digits + i]);
            if (d < 0) return false;
            row = row * 16 + static_cast<unsigned>(d);
        }
        glyph.rows[y] = static_cast<std::uint16_t>(glyph.width == 8 ? row << 8 : row);
    }
    return true;
}

// The one character CP932 makes of these bytes, 0 for none.
char32_t toUnicode(const unsigned char* bytes, std::size_t length) {
    char32_t c = 0;
    return text::cp932::decode(bytes, length, c) == static_cast<int>(length) ? c : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_font_rom UNIFONT_JP.HEX OUT\n", stderr);
        return 2;
    }
    std::FILE* hex = std::fopen(argv[1], "r");
    if (!hex) {
        std::fprintf(stderr, "make_font_rom: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::unordered_map<char32_t, Glyph> glyphs;
    std::string line;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, hex)) {
        line += buffer;
        if (line.back() != '\n' && !std::feof(hex)) continue;
        char32_t c;
        Glyph g;
        if (parseLine(line, c, g)) glyphs.emplace(c, g);
        line.clear();
    }
    std::fclose(hex);

    std::vector<unsigned char> rom(kRomBytes, 0);
    auto find = [&](char32_t c) -> const Glyph* {
        auto at = glyphs.find(c);
        return c && at != glyphs.end() ? &at->second : nullptr;
    };
    int half = 0, full = 0;
    // A single-byte cell shows its glyph's left 8 columns.
    for (int code = 0; code < 256; ++code) {
        char32_t c = 0;
        if (code >= 0x20 && code < 0x7F) c = static_cast<char32_t>(code);  // CP932's ASCII half is ASCII
        else if (code >= 0xA1 && code <= 0xDF) {
            const auto byte = static_cast<unsigned char>(code);
            c = toUnicode(&byte, 1);
        }
        const Glyph* g = find(c);
        if (!g) continue;
        ++half;
        for (int y = 0; y < 16; ++y) rom[kHalfStart + code * 16 + y] = static_cast<unsigned char>(g->rows[y] >> 8);
    }
    // A glyph only 8 wide leaves the right half blank.
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const std::uint16_t pair = text::jisToShiftJis(static_cast<std::uint16_t>(row << 8 | cell));
            const unsigned char bytes[2] = {static_cast<unsigned char>(pair >> 8), static_cast<unsigned char>(pair)};
            const Glyph* g = find(toUnicode(bytes, 2));
            if (!g) continue;
            ++full;
            unsigned char* out = rom.data() + kFullStart + ((row - kFirstRow) * kCellsPerRow + (cell - 0x20)) * 32;
            for (int y = 0; y < 16; ++y) {
                out[y] = static_cast<unsigned char>(g->rows[y] >> 8);
                out[16 + y] = static_cast<unsigned char>(g->width == 16 ? g->rows[y] & 0xFF : 0);
            }
        }
    }

    const std::string temporary = std::string(argv[2]) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    bool written = out && std::fwrite(rom.data(), 1, rom.size(), out) == rom.size();
    if (out && std::fclose(out) != 0) written = false;
    if (!written || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "make_font_rom: %s: %s\n", argv[2], std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("make_font_rom: %d single-byte and %d double-byte glyphs\n", half, full);
    return 0;
}
