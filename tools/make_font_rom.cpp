// make_font_rom UNIFONT_JP.HEX OUT: the PC-98's character generator ROM, as
// pixvu reads it, drawn from GNU Unifont's Japanese build. The layout is the
// FONT.ROM dump that PC-98 emulators read (288768 bytes):
//   0x00000  256 glyphs of 8 x 8 by their byte (left blank: the screen never uses them)
//   0x00800  256 glyphs of 8 x 16 by their byte: ASCII, half-width katakana
//   0x01800  JIS rows 21h-7Ch, 96 cells each (20h-7Fh), 32 bytes a glyph:
//            the left half's 16 rows, then the right half's
// Unifont holds its glyphs by Unicode: each byte and each JIS code is taken
// to Unicode through iconv's CP932, here at build time, never at run time.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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
char32_t toUnicode(iconv_t cd, const std::string& bytes) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    std::memcpy(in, bytes.data(), bytes.size());
    char out[16];
    char* inP = in;
    char* outP = out;
    std::size_t inLeft = bytes.size(), outLeft = sizeof out;
    if (iconv(cd, &inP, &inLeft, &outP, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
    if (sizeof out - outLeft != 4) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(out);
    return static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// JIS X 0208 row and cell (21h-7Eh) as their Shift-JIS pair.
std::string shiftJis(int row, int cell) {
    int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    int trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return {static_cast<char>(lead), static_cast<char>(trail)};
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

    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "make_font_rom: iconv has no CP932: %s\n", std::strerror(errno));
        return 1;
    }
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
        else if (code >= 0xA1 && code <= 0xDF) c = toUnicode(cd, std::string(1, static_cast<char>(code)));
        const Glyph* g = find(c);
        if (!g) continue;
        ++half;
        for (int y = 0; y < 16; ++y) rom[kHalfStart + code * 16 + y] = static_cast<unsigned char>(g->rows[y] >> 8);
    }
    // A glyph only 8 wide leaves the right half blank.
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const Glyph* g = find(toUnicode(cd, shiftJis(row, cell)));
            if (!g) continue;
            ++full;
            unsigned char* out = rom.data() + kFullStart + ((row - kFirstRow) * kCellsPerRow + (cell - 0x20)) * 32;
            for (int y = 0; y < 16; ++y) {
                out[y] = static_cast<unsigned char>(g->rows[y] >> 8);
                out[16 + y] = static_cast<unsigned char>(g->width == 16 ? g->rows[y] & 0xFF : 0);
            }
        }
    }
    iconv_close(cd);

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
