// The public BMP corpus (bmpsuite) in the formats beyond plain bottom-up
// rows: run-length coded, top-down, 16 and 32 bits, OS/2 headers. Each file
// runs through the viewer in-process; at the key wait the screen must show
// the file's trusted reference picture at the top-left corner: palette
// pictures colour for colour, 16- and 32-bit ones as the grey (r + g + b) / 3
// of the reference, and colour index 0 everywhere else.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/program/viewer_main.h"
#include "viewer/state/viewer_state.h"
#include "machine/machine.h"
#include "viewer_process.h"
#include "corpus_manifest.h"
#include "viewer_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc98::machine;

using namespace corpus;
constexpr int LINE = 640;
constexpr int LINES = 400;

std::string field(const Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? "" : it->second;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Case {
    std::string path;        // relative to the corpus
    std::string reference;   // relative to the corpus
    long width, height, bitCount;
    bool grey;               // 16 or 32 bits
    int tolerance;           // grey levels the screen may be off
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.path << " against " << c.reference; }

// The alpha mask of a file whose header carries one (V3 headers and up, or
// alpha bit fields behind a 40-byte header); 0 otherwise.
std::uint32_t alphaMask(const Row& row) {
    if (number(row, "biSize") < 56 && number(row, "compression") != 6) return 0;
    std::ifstream in(CORPUS / field(row, "path"), std::ios::binary);
    in.seekg(66);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return in ? std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24
              : 0;
}

// The files of these kinds that the viewer draws, each with the reference
// to trust: the Pillow decoding where the manifest confirms it (or, with no
// rendering by the author, where ImageMagick agrees with it), otherwise
// the author's own rendering (the corpus README: some of Pillow's RLE
// decodings are wrong), the one that shows skipped pixels in colour 0 where
// there are several. Files with transparency have no such reference: the
// viewer shows their colour channels, the author's rendering their alpha.
std::vector<Case> referenceCases() {
    std::vector<Case> cases;
    for (const Row& row : readManifest()) {
        const long bits = number(row, "bitcount");
        const long compression = number(row, "compression");   // -1: the header has none
        const long infoSize = number(row, "biSize");
        const long height = number(row, "height");
        const bool os2 = infoSize == 12 || infoSize == 16 || infoSize == 64;
        const bool runLength = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
        const bool deep = (bits == 16 || bits == 32) && (compression == 0 || compression == 3 || compression == 6);
        const bool plain = (bits == 1 || bits == 4 || bits == 8 || bits == 24) && compression <= 0;
        if (!runLength && !deep && !(plain && (os2 || height < 0))) continue;
        if (field(row, "signature") != "BM") continue;

        const std::string path = field(row, "path");
        const std::string stem = path.substr(0, path.size() - 4);
        std::string reference;
        const std::string status = field(row, "ref_status");
        if (status.rfind("confirmed", 0) == 0 || status.rfind("Pillow = ImageMagick; no author", 0) == 0) {
            reference = "ref/" + stem + ".png";
        } else {
            std::vector<std::string> shown = splitOn(field(row, "author_display"), '|');
            for (std::string& s : shown) s = trimmed(s);
            std::erase_if(shown, [](const std::string& s) { return s.size() < 4 || s.substr(s.size() - 4) != ".png"; });
            if (shown.empty() || alphaMask(row) != 0) continue;
            reference = "html/" + shown.front();
            for (const std::string& s : shown)
                if (s.size() > 6 && s.substr(s.size() - 6) == "-0.png") reference = "html/" + s;
        }
        // 11-bit channels scaled to 8 bits land one level off the author's
        // rendering of the 8-bit original in places.
        const int tolerance = path == "q/rgb32-111110.bmp" ? 1 : 0;
        cases.push_back({path, reference, number(row, "width"), height < 0 ? -height : height, bits, deep, tolerance});
    }
    return cases;
}

// A PNG as 8-bit RGB: palettes expanded, 16-bit samples scaled, alpha dropped.
struct Png {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

Png readPng(const fs::path& file) {
    Png png;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return png;
    std::vector<png_bytep> rows;   // before the jump point: a failed read leaves nothing to destroy
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = read ? png_create_info_struct(read) : nullptr;
    if (!info || setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, info ? &info : nullptr, nullptr);
        std::fclose(f);
        return Png{};
    }
    png_init_io(read, f);
    png_read_info(read, info);
    png_set_expand(read);
    png_set_scale_16(read);
    png_set_strip_alpha(read);
    png_set_gray_to_rgb(read);
    png_read_update_info(read, info);
    png.width = static_cast<int>(png_get_image_width(read, info));
    png.height = static_cast<int>(png_get_image_height(read, info));
    png.rgb.resize(static_cast<std::size_t>(png.width) * png.height * 3);
    rows.resize(png.height);
    for (int y = 0; y < png.height; ++y) rows[y] = png.rgb.data() + static_cast<std::size_t>(y) * png.width * 3;
    png_read_image(read, rows.data());
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(f);
    return png;
}

std::string show(const std::array<int, 3>& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A palette entry as red, green, blue.
std::array<int, 3> rgbOf(const pc98::Palette::Entry& e) { return {e.red, e.green, e.blue}; }

class CorpusFormatTest : public fixture::ViewerTest, public ::testing::WithParamInterface<Case> {
protected:
    fs::path previous;

    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(CORPUS);
        ViewerTest::SetUp();
        host.otherKey = 'x';
        host.screenBytes = static_cast<std::size_t>(LINE) * LINES;
    }
    void TearDown() override {
        ViewerTest::TearDown();
        fs::current_path(previous);
    }
    int run(const std::string& path) {
        std::string program = "PIXVU.EXE", file = path;
        char* argv[] = {program.data(), file.data(), nullptr};
        return runViewerProgram(2, argv);
    }
};

TEST(CorpusFormatCasesTest, EveryKindHasTrustedReferences) {
    if (const std::string why = corpusMissing(); !why.empty()) GTEST_SKIP() << why;
    std::map<std::string, int> count;
    for (const Case& c : referenceCases()) {
        EXPECT_TRUE(fs::exists(CORPUS / c.reference)) << c.reference;
        ++count[c.grey ? "deep" : c.path.find("rle") != std::string::npos ? "rle" : "other"];
    }
    EXPECT_GE(count["deep"], 4);
    EXPECT_GE(count["rle"], 4);
    EXPECT_GE(count["other"], 7);   // OS/2 headers and the top-down picture
}

TEST_P(CorpusFormatTest, ShowsTheReferenceDuringTheKeyWait) {
    const Case& c = GetParam();
    const Png reference = readPng(CORPUS / c.reference);
    ASSERT_EQ(reference.width, c.width) << c.reference;
    ASSERT_EQ(reference.height, c.height) << c.reference;

    ASSERT_EQ(run(c.path), 0);
    ASSERT_EQ(host.keyWaits, 1);
    const int rows = static_cast<int>(std::min<long>(c.height, LINES));
    const int columns = static_cast<int>(std::min<long>(c.width, LINE));
    int differing = 0;
    std::string first;
    for (int y = 0; y < LINES; ++y) {
        for (int x = 0; x < LINE; ++x) {
            const int index = host.screens.back()[static_cast<std::size_t>(y) * LINE + x];
            std::string problem;
            if (x >= columns || y >= rows) {
                if (index != 0) problem = "index " + std::to_string(index) + " outside the picture";
            } else if (c.grey) {
                std::array<int, 3> rgb = reference.at(x, y);
                int grey = (rgb[0] + rgb[1] + rgb[2]) / 3;
                if (std::abs(index - grey) > c.tolerance) problem = "grey " + std::to_string(index) + ", expected " + std::to_string(grey);
            } else if (rgbOf(host.palettes.back()[index]) != reference.at(x, y)) {
                problem = "colour " + show(rgbOf(host.palettes.back()[index])) + ", expected " + show(reference.at(x, y));
            }
            if (problem.empty()) continue;
            if (differing++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + problem;
        }
    }
    EXPECT_EQ(differing, 0) << c.path << ": first differing pixel " << first;
}

// Without the corpus this has no cases; CorpusFormatCasesTest says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFormatTest);
INSTANTIATE_TEST_SUITE_P(Bmpsuite, CorpusFormatTest, ::testing::ValuesIn(referenceCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param.path); });

}  // namespace
