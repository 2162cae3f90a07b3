// The font ROM: a user's font in each form pixvu reads (FONT.ROM dump, the
// emulators' 2048 x 2048 font sheet, a FONTX2 pair), made here, read into the
// ROM's layout glyph for glyph; the forms it refuses, each in one line; and
// the ROM the build makes from Unifont, checked against Unifont itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/screen/font.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Row y of the test glyphs: single-byte code c, and each half of JIS (row, cell).
std::uint8_t halfRow(int c, int y) { return static_cast<std::uint8_t>(c * 7 + y * 13 + 1); }
std::uint8_t fullRow(int row, int cell, bool right, int y) {
    return static_cast<std::uint8_t>(row * 3 + cell * 5 + y * 11 + (right ? 101 : 0));
}

struct Jis {
    int row, cell;
    unsigned shiftJis;
};
// The first and last codes the ROM holds, and one between.
const Jis kCodes[] = {{0x21, 0x21, 0x8140}, {0x24, 0x22, 0x82A0}, {0x7C, 0x7E, 0xEEFC}};

void put16(Bytes& b, unsigned v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

Bytes fontRomDump() {
    Bytes rom(host::FontRom::kBytes, 0);
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 16; ++y) rom[0x800 + c * 16 + y] = halfRow(c, y);
    for (const Jis& j : kCodes) {
        const std::size_t at = 0x1800 + ((j.row - 0x21) * 96 + (j.cell - 0x20)) * 32;
        for (int y = 0; y < 16; ++y) {
            rom[at + y] = fullRow(j.row, j.cell, false, y);
            rom[at + 16 + y] = fullRow(j.row, j.cell, true, y);
        }
    }
    return rom;
}

// The sheet: top band the single-byte glyphs; band `cell` holds JIS (row,
// cell) at columns 16 * (row - 20h). Ink is the darker palette colour: bit
// 1 when entry 1 is black, bit 0 (as ANEX86.BMP has it) when entry 0 is.
Bytes fontSheet(bool bottomUp, bool inkIsZero) {
    constexpr int kSide = 2048, kStride = kSide / 8;
    Bytes ink(std::size_t{kStride} * kSide, 0);  // top-down, 1 = ink
    for (int y = 0; y < 16; ++y)
        for (int c = 0; c < 256; ++c) ink[std::size_t{kStride} * y + c] = halfRow(c, y);
    for (const Jis& j : kCodes) {
        for (int y = 0; y < 16; ++y) {
            std::uint8_t* line = &ink[std::size_t{kStride} * (j.cell * 16 + y)];
            line[(j.row - 0x20) * 2] = fullRow(j.row, j.cell, false, y);
            line[(j.row - 0x20) * 2 + 1] = fullRow(j.row, j.cell, true, y);
        }
    }
    Bytes f{'B', 'M'};
    put32(f, 14 + 40 + 8 + static_cast<std::uint32_t>(ink.size()));
    put32(f, 0);
    put32(f, 14 + 40 + 8);
    put32(f, 40);
    put32(f, kSide);
    put32(f, static_cast<std::uint32_t>(bottomUp ? kSide : -kSide));
    put16(f, 1);
    put16(f, 1);
    for (int i = 0; i < 6; ++i) put32(f, 0);
    const std::uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    f.insert(f.end(), inkIsZero ? black : white, (inkIsZero ? black : white) + 4);
    f.insert(f.end(), inkIsZero ? white : black, (inkIsZero ? white : black) + 4);
    for (int y = 0; y < kSide; ++y) {
        const std::uint8_t* line = &ink[std::size_t{kStride} * (bottomUp ? kSide - 1 - y : y)];
        for (int x = 0; x < kStride; ++x) f.push_back(inkIsZero ? static_cast<std::uint8_t>(~line[x]) : line[x]);
    }
    return f;
}

Bytes fontx2Header(int width, int height, int type) {
    Bytes f{'F', 'O', 'N', 'T', 'X', '2', 'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '};
    f.insert(f.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(type)});
    return f;
}
Bytes fontx2Half() {
    Bytes f = fontx2Header(8, 16, 0);
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 16; ++y) f.push_back(halfRow(c, y));
    return f;
}
// Three ranges: each code of kCodes alone; rows two bytes, left then right.
Bytes fontx2Full() {
    Bytes f = fontx2Header(16, 16, 1);
    f.push_back(3);
    for (const Jis& j : kCodes) {
        put16(f, j.shiftJis);
        put16(f, j.shiftJis);
    }
    for (const Jis& j : kCodes)
        for (int y = 0; y < 16; ++y) f.insert(f.end(), {fullRow(j.row, j.cell, false, y), fullRow(j.row, j.cell, true, y)});
    return f;
}

class HostFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pixvu-fonttest-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    fs::path dir_;
};

TEST_F(HostFontTest, EachFormIsReadGlyphForGlyph) {
    struct Case {
        const char* what;
        std::string spec;
        bool half, full;
    };
    const std::string half = file("HALF.FNT", fontx2Half()), full = file("FULL.FNT", fontx2Full());
    const Case cases[] = {
        {"FONT.ROM dump", file("FONT.ROM", fontRomDump()), true, true},
        {"sheet, bottom-up, ink 1", file("FREECG98.BMP", fontSheet(true, false)), true, true},
        {"sheet, top-down, ink 0", file("ANEX86.BMP", fontSheet(false, true)), true, true},
        {"FONTX2 pair", half + "," + full, true, true},
        {"FONTX2 pair, full first", full + "," + half, true, true},
        {"FONTX2 half alone", half, true, false},
        {"FONTX2 full alone", full, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        std::optional<host::FontRom> rom = host::FontRom::read(c.spec, why);
        ASSERT_TRUE(rom) << why;
        for (int code : {0x00, int{'A'}, 0xB1, 0xFF}) {
            for (int y = 0; y < 16; ++y)
                ASSERT_EQ(rom->half(static_cast<std::uint8_t>(code))[y], c.half ? halfRow(code, y) : 0) << code << " " << y;
        }
        for (const Jis& j : kCodes) {
            const auto jis = static_cast<std::uint16_t>(j.row << 8 | j.cell);
            for (int y = 0; y < 16; ++y) {
                ASSERT_EQ(rom->full(jis, false)[y], c.full ? fullRow(j.row, j.cell, false, y) : 0) << std::hex << jis;
                ASSERT_EQ(rom->full(jis | 0x80, true)[y], c.full ? fullRow(j.row, j.cell, true, y) : 0) << std::hex << jis;
            }
        }
        EXPECT_EQ(rom->full(0x2020 - 0x100, false), nullptr);  // row 1Fh: outside
        EXPECT_EQ(rom->full(0x7D21, false), nullptr);
    }
}

TEST_F(HostFontTest, TooShortOrUnknownFormsAreRefusedInOneLine) {
    Bytes shortFull = fontx2Full();
    shortFull.resize(shortFull.size() - 1);
    Bytes wideHalf = fontx2Half();
    wideHalf[14] = 12;
    Bytes smallSheet = fontSheet(true, false);
    smallSheet.resize(smallSheet.size() / 2);
    const std::string half = file("HALF.FNT", fontx2Half());
    const std::pair<const char*, std::string> cases[] = {
        {"a short ROM", file("SHORT.ROM", Bytes(4096, 0))},
        {"a file of no known form", file("LONG.ROM", Bytes(host::FontRom::kBytes + 1, 0))},
        {"an empty file", file("EMPTY", {})},
        {"a sheet cut short", file("CUT.BMP", smallSheet)},
        {"a BMP of another size", file("SMALL.BMP", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 32})},
        {"a FONTX2 font cut short", file("CUT.FNT", shortFull)},
        {"a FONTX2 font 12 wide", file("WIDE.FNT", wideHalf)},
        {"a pair of two half fonts", half + "," + half},
        {"a pair with no FONTX2", half + "," + file("FONT.ROM", fontRomDump())},
        {"a missing file", (dir_ / "none.rom").string()},
    };
    for (const auto& [what, spec] : cases) {
        std::string why;
        EXPECT_FALSE(host::FontRom::read(spec, why)) << what;
        EXPECT_FALSE(why.empty()) << what;
        EXPECT_EQ(why.find('\n'), std::string::npos) << what << ": " << why;
    }
}

// The build's ROM holds Unifont's own bitmaps, each where the PC-98 has it:
// ASCII and katakana by their byte, kanji by JIS row and cell.
TEST_F(HostFontTest, TheBuiltRomHoldsUnifontsGlyphsWhereThePc98HasThem) {
    std::string why;
    std::optional<host::FontRom> rom = host::FontRom::map(PIXVU_FONT_ROM_FILE, why);
    ASSERT_TRUE(rom) << why;
    std::ifstream hex(PIXVU_UNIFONT_HEX);
    ASSERT_TRUE(hex) << PIXVU_UNIFONT_HEX;
    struct Want {
        const char* unicode;
        int code;  // byte, or JIS row and cell
    };
    const Want wants[] = {{"0041:", 'A'}, {"FF71:", 0xB1}, {"3042:", 0x2422}, {"4E9C:", 0x3021}, {"51DC:", 0x7425},
                          {"2460:", 0x2D21}};
    int found = 0;
    for (std::string line; std::getline(hex, line);) {
        for (const Want& w : wants) {
            if (line.rfind(w.unicode, 0) != 0) continue;
            ++found;
            const std::string bits = line.substr(5);
            const int digits = static_cast<int>(bits.size() / 16);
            for (int y = 0; y < 16; ++y) {
                const unsigned row = std::stoul(bits.substr(y * digits, digits), nullptr, 16);
                if (w.code <= 0xFF) {
                    EXPECT_EQ(rom->half(static_cast<std::uint8_t>(w.code))[y], digits == 2 ? row : row >> 8) << w.unicode;
                } else {
                    const auto jis = static_cast<std::uint16_t>(w.code);
                    EXPECT_EQ(rom->full(jis, false)[y], digits == 4 ? row >> 8 : row) << w.unicode << " row " << y;
                    EXPECT_EQ(rom->full(jis | 0x80, true)[y], digits == 4 ? (row & 0xFF) : 0) << w.unicode;
                }
            }
        }
    }
    EXPECT_EQ(found, static_cast<int>(std::size(wants)));
}

}  // namespace
