// The composited screen: graphics through the palette, the text screen over
// it (glyph bits, attribute colours, invisible cells, both halves of a
// full-width character), the cursor, the font ROM opened lazily, and the
// layers a frame carries for the snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/screen/compositor.h"
#include "host/screen/font.h"
#include "machine/machine.h"

namespace {

namespace fs = std::filesystem;
using pc98::machine;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

Rgb at(const host::Frame& frame, int x, int y) {
    const std::uint8_t* p = frame.pixel(x, y);
    return {p[0], p[1], p[2]};
}

constexpr Rgb kBackdrop{0, 0, 200};  // palette entry 0 while graphics are on
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};

// A font ROM of our own, so that every pixel is known: 'A' is a diagonal
// (row y sets column y mod 8), 'B' is all set, JIS 2422h (U+3042) is F00Fh
// on every row (four pixels at the left edge of the left half, four at the
// right edge of the right half), the katakana B1h is one full top row.
class HostCompositorTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine().settings = {};
        machine().reset();
        fontDir_ = fs::path(::testing::TempDir()) / ("pixvu-font-" + std::to_string(::getpid()));
        fs::create_directories(fontDir_);
        std::vector<char> rom(host::FontRom::kBytes, 0);
        for (int y = 0; y < 16; ++y) {
            rom[0x800 + 'A' * 16 + y] = static_cast<char>(0x80 >> (y % 8));
            rom[0x800 + 'B' * 16 + y] = static_cast<char>(0xFF);
            const std::size_t kana = 0x1800 + ((0x24 - 0x21) * 96 + (0x22 - 0x20)) * 32;
            rom[kana + y] = static_cast<char>(0xF0);
            rom[kana + 16 + y] = 0x0F;
        }
        rom[0x800 + 0xB1 * 16] = static_cast<char>(0xFF);
        std::ofstream(fontFile(), std::ios::binary).write(rom.data(), static_cast<std::streamsize>(rom.size()));
    }
    void TearDown() override {
        fs::remove_all(fontDir_);
        machine().reset();
    }
    fs::path fontFile() const { return fontDir_ / "font.rom"; }
    static void graphicsOn() {
        machine().crt.color256 = true;
        machine().crt.graphicsOn = true;
        machine().palette.entries[0] = {0, 0, 200};  // green, red, blue
    }
    static void putCell(int row, int column, std::uint16_t code, std::uint8_t attribute) {
        machine().text.at(row, column) = {code, attribute};
    }
    host::Frame compose() { return host::composeFrame(machine(), font()); }
    host::Font& font() {
        if (!font_) font_.emplace(fontFile(), nullptr);
        return *font_;
    }

    fs::path fontDir_;
    std::optional<host::Font> font_;
};

TEST_F(HostCompositorTest, GraphicsThroughThePalette) {
    machine().crt.color256 = true;
    machine().crt.graphicsOn = true;
    machine().crt.textOn = false;
    machine().palette.entries[0] = {1, 2, 3};
    machine().palette.entries[1] = {10, 20, 30};
    machine().palette.entries[2] = {255, 0, 128};
    auto& video = machine().video;
    video.poke(0, 1);
    video.poke(5 * 640 + 7, 2);
    video.poke(399 * 640 + 639, 1);
    video.poke(400 * 640, 2);  // below the 400 visible lines

    host::Frame frame = compose();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    ASSERT_EQ(frame.rgb.size(), 640u * 400 * 3);
    EXPECT_EQ(at(frame, 0, 0), (Rgb{20, 10, 30}));
    EXPECT_EQ(at(frame, 7, 5), (Rgb{0, 255, 128}));
    EXPECT_EQ(at(frame, 639, 399), (Rgb{20, 10, 30}));
    EXPECT_EQ(at(frame, 1, 0), (Rgb{2, 1, 3}));
    EXPECT_EQ(at(frame, 6, 5), (Rgb{2, 1, 3}));
}

TEST_F(HostCompositorTest, FourHundredEightyLinesInThe31kMode) {
    graphicsOn();
    machine().crt.textOn = false;
    machine().crt.modeAL = 0x0C;
    machine().palette.entries[3] = {0, 99, 0};
    machine().video.poke(479 * 640 + 2, 3);
    host::Frame frame = compose();
    ASSERT_EQ(frame.height, 480);
    EXPECT_EQ(at(frame, 2, 479), (Rgb{99, 0, 0}));
    EXPECT_EQ(at(frame, 3, 479), kBackdrop);
}

TEST_F(HostCompositorTest, BlackWithoutThe256ColourModeOrTheGraphicsDisplay) {
    for (int variant = 0; variant < 2; ++variant) {
        graphicsOn();
        machine().crt.textOn = false;
        (variant == 0 ? machine().crt.color256 : machine().crt.graphicsOn) = false;
        host::Frame frame = compose();
        EXPECT_EQ(frame.height, 400);
        EXPECT_EQ(frame.rgb, std::vector<std::uint8_t>(frame.rgb.size(), 0)) << "variant " << variant;
    }
}

TEST_F(HostCompositorTest, OnlyAGlyphsSetBitsCoverTheGraphics) {
    graphicsOn();
    machine().crt.cursorOn = false;
    putCell(2, 3, 'A', 0xE1);
    host::Frame frame = compose();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            Rgb expected = x == y % 8 ? kWhite : kBackdrop;
            ASSERT_EQ(at(frame, 3 * 8 + x, 2 * 16 + y), expected) << "cell pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(at(frame, 0, 0), kBackdrop);  // blank cells let the picture through
    EXPECT_EQ(at(frame, 639, 399), kBackdrop);
}

TEST_F(HostCompositorTest, AttributeColoursAndTheVisibleBit) {
    graphicsOn();
    machine().crt.cursorOn = false;
    struct Case {
        std::uint8_t attribute;
        Rgb colour;
    };
    const Case cases[] = {
        {0x41, {255, 0, 0}},   {0x81, {0, 255, 0}},     {0x21, {0, 0, 255}},     {0xC1, {255, 255, 0}},
        {0xA1, {0, 255, 255}}, {0x61, {255, 0, 255}},   {0x01, {0, 0, 0}},       {0xE1, {255, 255, 255}},
        {0xE0, kBackdrop},     {0x40, kBackdrop},       {0xFE, kBackdrop},       {0xE3, {255, 255, 255}},
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) putCell(5, i, 'B', cases[i].attribute);
    host::Frame frame = compose();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(at(frame, i * 8 + 4, 5 * 16 + 7), cases[i].colour) << std::hex << int(cases[i].attribute);
    }
}

TEST_F(HostCompositorTest, FullWidthCharactersSpanTwoCellsEachInItsOwnColour) {
    graphicsOn();
    machine().crt.cursorOn = false;
    putCell(0, 10, 0x2422, 0xE1);  // U+3042, left half
    putCell(0, 11, 0x24A2, 0x41);  // its right half, in red
    putCell(1, 0, 0xB1, 0xE1);     // half-width katakana U+FF71
    host::Frame frame = compose();
    for (int y : {0, 7, 15}) {
        EXPECT_EQ(at(frame, 80, y), kWhite);
        EXPECT_EQ(at(frame, 83, y), kWhite);
        EXPECT_EQ(at(frame, 84, y), kBackdrop);
        EXPECT_EQ(at(frame, 91, y), kBackdrop);
        EXPECT_EQ(at(frame, 92, y), kRed);
        EXPECT_EQ(at(frame, 95, y), kRed);
    }
    EXPECT_EQ(at(frame, 0, 16), kWhite);
    EXPECT_EQ(at(frame, 7, 16), kWhite);
    EXPECT_EQ(at(frame, 0, 17), kBackdrop);
}

TEST_F(HostCompositorTest, TheCursorIsAnUnderlineWhenItIsOn) {
    machine().console.moveCursor(4, 6);
    host::Frame frame = compose();
    EXPECT_EQ(at(frame, 48, 4 * 16 + 14), kWhite);
    EXPECT_EQ(at(frame, 55, 4 * 16 + 15), kWhite);
    EXPECT_EQ(at(frame, 48, 4 * 16 + 13), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(frame, 56, 4 * 16 + 15), (Rgb{0, 0, 0}));

    machine().crt.cursorOn = false;  // INT 18h AH=12h
    EXPECT_EQ(at(compose(), 48, 4 * 16 + 15), (Rgb{0, 0, 0}));
    machine().crt.cursorOn = true;
    const std::uint8_t hide[] = {0x1B, '[', '>', '5', 'h'};
    machine().console.write(hide, sizeof hide);
    ASSERT_TRUE(machine().console.cursorHidden());
    EXPECT_EQ(at(compose(), 48, 4 * 16 + 15), (Rgb{0, 0, 0}));
}

TEST_F(HostCompositorTest, NoTextAndNoCursorWhileTheTextDisplayIsOff) {
    graphicsOn();
    putCell(0, 0, 'B', 0xE1);
    machine().crt.textOn = false;
    host::Frame frame = compose();
    EXPECT_EQ(at(frame, 0, 0), kBackdrop);
    EXPECT_EQ(at(frame, 0, 15), kBackdrop);
    EXPECT_FALSE(font().opened());  // nothing to draw, nothing read
}

TEST_F(HostCompositorTest, TheFrameSaysWhetherGraphicsShowAndWhatTheTextScreenReads) {
    EXPECT_FALSE(compose().graphics);
    graphicsOn();
    EXPECT_TRUE(compose().graphics);
    machine().crt.graphicsOn = false;
    EXPECT_FALSE(compose().graphics);

    EXPECT_TRUE(compose().textRows.empty());  // a blank screen reads as nothing
    putCell(1, 0, 'A', 0xE1);
    putCell(1, 1, 0x2422, 0x41);  // U+3042 in red: read once, for its left half
    putCell(1, 2, 0x24A2, 0x41);
    putCell(1, 3, 'B', 0xE0);     // an invisible cell reads as a space
    putCell(1, 4, 0xB1, 0xE1);    // half-width katakana U+FF71
    putCell(1, 5, 0x1B, 0xE1);    // a control code, as a space
    putCell(1, 6, 'B', 0xE1);
    putCell(3, 2, 'A', 0xE1);
    EXPECT_EQ(compose().textRows,
              (std::vector<std::string>{"", "A\xE3\x81\x82 \xEF\xBD\xB1 B", "", "  A"}));
    machine().crt.textOn = false;
    EXPECT_TRUE(compose().textRows.empty());
}

// The ROM is opened for the first cell that shows a glyph, not before; a
// screen of blanks is no text work at all.
TEST_F(HostCompositorTest, TheFontIsOpenedForTheFirstGlyphAndABlankScreenHasNoTextCells) {
    machine().crt.cursorOn = false;
    host::Frame blank = compose();
    EXPECT_FALSE(font().opened());
    EXPECT_TRUE(blank.text.empty());
    putCell(0, 0, 'A', 0xE1);
    putCell(0, 1, 'C', 0xE1);  // blank in this ROM: no cell to draw
    putCell(0, 2, 'B', 0xE0);  // invisible
    host::Frame frame = compose();
    EXPECT_TRUE(font().opened());
    ASSERT_EQ(frame.text.size(), 1u);
    EXPECT_EQ(frame.text[0].column, 0);
    EXPECT_EQ(frame.text[0].colour, 7);
}

// The layers are the machine's own: video memory's indices, the palette, the
// text cells and the cursor; RGB painted from them is the composed RGB, and
// a frame of layers only has no RGB.
TEST_F(HostCompositorTest, TheFrameCarriesTheMachinesLayersAndRgbIsPaintedFromThem) {
    graphicsOn();
    machine().palette.entries[7] = {10, 20, 30};
    machine().video.poke(3, 7);
    putCell(1, 1, 'A', 0x41);
    machine().console.moveCursor(2, 5);
    host::Frame layers = host::composeFrame(machine(), font(), host::FrameParts::Layers);
    EXPECT_TRUE(layers.rgb.empty());
    EXPECT_TRUE(layers.textRows.empty());
    ASSERT_EQ(layers.indices.size(), 640u * 400);
    EXPECT_EQ(layers.indices[3], 7);
    EXPECT_EQ(layers.palette[3 * 7], 20);  // red, green, blue
    EXPECT_EQ(layers.palette[3 * 7 + 2], 30);
    ASSERT_EQ(layers.text.size(), 2u);  // the glyph, then the cursor over it
    EXPECT_EQ(layers.text[0].colour, 2);  // red
    EXPECT_EQ(layers.text[1].row, 2);
    EXPECT_EQ(layers.text[1].bits[15], 0xFF);
    host::paintRgb(layers);
    EXPECT_EQ(layers.rgb, compose().rgb);
}

TEST_F(HostCompositorTest, WithoutAFontTheScreenHasNoTextAndOneWarning) {
    graphicsOn();
    putCell(0, 0, 'B', 0xE1);
    std::FILE* warnings = std::tmpfile();
    ASSERT_NE(warnings, nullptr);
    host::Font missing(fontDir_ / "nowhere.rom", warnings);
    host::Frame first = host::composeFrame(machine(), missing);
    host::Frame second = host::composeFrame(machine(), missing);
    EXPECT_TRUE(missing.unavailable());
    EXPECT_EQ(at(second, 0, 0), kBackdrop);
    EXPECT_EQ(first.rgb, second.rgb);

    std::rewind(warnings);
    std::string text;
    for (int c; (c = std::fgetc(warnings)) != EOF;) text += static_cast<char>(c);
    std::fclose(warnings);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("nowhere"), std::string::npos) << text;
}

// The ROM made at build time from Unifont's Japanese build, as the process uses it.
TEST_F(HostCompositorTest, GlyphsOfTheBuiltFontRom) {
    host::Font unifont(PIXVU_FONT_ROM_FILE, nullptr);
    putCell(0, 0, 'A', 0xE1);        // 0041: 0000000018242442427E424242420000
    putCell(0, 2, 0x2422, 0xE1);     // U+3042; its row 1 is 0100h: one pixel, in the left half
    putCell(0, 3, 0x24A2, 0xE1);
    machine().crt.cursorOn = false;
    host::Frame frame = host::composeFrame(machine(), unifont);
    ASSERT_FALSE(unifont.unavailable()) << "no font ROM at " << PIXVU_FONT_ROM_FILE;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(at(frame, x, 9), (x >= 1 && x <= 6) ? kWhite : kBlack) << x;
        EXPECT_EQ(at(frame, x, 0), (Rgb{0, 0, 0})) << x;
        EXPECT_EQ(at(frame, x, 4), (x == 3 || x == 4) ? kWhite : kBlack) << x;
    }
    for (int x = 0; x < 16; ++x) EXPECT_EQ(at(frame, 16 + x, 1), x == 7 ? kWhite : kBlack) << x;
    EXPECT_EQ(unifont.cellCharacter(0x24A2), U'\u3042');
    EXPECT_EQ(unifont.cellCharacter(0x5C), U'\\');
    EXPECT_EQ(unifont.cellCharacter(0xDF), U'\uff9f');
    EXPECT_EQ(unifont.cellCharacter(0x80), 0u);
    EXPECT_EQ(unifont.cellCharacter(0x7E7F), 0u);  // no JIS code
}

}  // namespace
