// The font file: sought by bisection when sorted, else read in one pass of
// large blocks (every glyph found where its line starts, also the lines a
// block boundary cuts) and found again through the index after that pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/screen/font.h"

namespace {

namespace fs = std::filesystem;

// Row y of the glyph of `c`: 8 pixels wide for most, 16 for every seventh.
bool isWide(char32_t c) { return c % 7 == 0; }
unsigned rowOf(char32_t c, int y) { return isWide(c) ? (c * 3 + y * 257) & 0xFFFF : (c + y) & 0xFF; }

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pixvu-fonttest-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

constexpr char32_t kFirst = 0x100;
constexpr char32_t kLast = 0x100 + 6000;  // some 250 KB: lines cut by several block ends

// A Unifont file of the characters kFirst..kLast, after a line of another
// form, in file order or backwards; some lines end in CR LF, the last in
// nothing.
void writeFont(const fs::path& path, bool backwards) {
    std::ofstream out(path, std::ios::binary);
    out << "not a glyph line\n";
    for (char32_t i = 0; i <= kLast - kFirst; ++i) {
        char32_t c = backwards ? kLast - i : kFirst + i;
        char head[16];
        std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(c));
        out << head;
        for (int y = 0; y < 16; ++y) {
            char digits[8];
            std::snprintf(digits, sizeof digits, isWide(c) ? "%04X" : "%02X", rowOf(c, y));
            out << digits;
        }
        if (i == kLast - kFirst) break;
        out << (c % 11 == 0 ? "\r\n" : "\n");
    }
}

void expectEveryGlyph(const host::Font& font) {
    for (char32_t c = kFirst; c <= kLast; ++c) {
        const host::Glyph* glyph = font.glyph(c);
        ASSERT_NE(glyph, nullptr) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(glyph->width, isWide(c) ? 16 : 8) << std::hex << static_cast<unsigned>(c);
        for (int y = 0; y < 16; ++y) {
            unsigned expected = isWide(c) ? rowOf(c, y) : rowOf(c, y) << 8;
            ASSERT_EQ(glyph->rows[y], expected) << std::hex << static_cast<unsigned>(c) << " row " << y;
        }
    }
}

std::vector<char32_t> everyCharacter() {
    std::vector<char32_t> all;
    for (char32_t c = kFirst; c <= kLast; ++c) all.push_back(c);
    return all;
}

// In file order, as Unifont ships, every glyph is found by bisection and
// the file is not scanned until a character it lacks is asked for.
TEST_F(FontTest, ASortedFileGivesEveryGlyphWithoutAScan) {
    writeFont(dir_ / host::Font::kFileName, false);
    host::Font font(dir_, nullptr);
    font.load({kFirst, kFirst + 1, kLast});
    EXPECT_EQ(font.cachedGlyphs(), 3u);
    font.load(everyCharacter());
    EXPECT_FALSE(font.scanned());
    expectEveryGlyph(font);

    font.load({kLast + 1});
    EXPECT_TRUE(font.scanned());
    EXPECT_EQ(font.glyph(kLast + 1), nullptr);
    EXPECT_EQ(font.cachedGlyphs(), everyCharacter().size());
}

// In another order the scan finds them, lines cut by its block ends too,
// and the index it leaves finds the rest.
TEST_F(FontTest, AnUnsortedFileIsScannedOnceAndThenReadThroughTheIndex) {
    writeFont(dir_ / host::Font::kFileName, true);
    host::Font font(dir_, nullptr);
    font.load({kFirst + 1, kLast});
    ASSERT_TRUE(font.scanned());
    EXPECT_EQ(font.cachedGlyphs(), 2u);
    font.load(everyCharacter());
    expectEveryGlyph(font);
    EXPECT_EQ(font.glyph(kLast + 1), nullptr);
}

}  // namespace
