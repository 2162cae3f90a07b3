// The /I panel: its five lines in the text cells at column 53, and the
// checkerboard of the darkest palette entry under them.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "bmp_writer.h"
#include "host/frontends/window/window_frontend.h"
#include "machine/machine.h"
#include "machine_host_recorder.h"
#include "robust_harness.h"

namespace {

using pc98::machine;

// Text cells that a UTF-8 text leaves on the PC-98 text screen: JIS codes
// for full-width characters (two cells, the right one with bit 7 of the low
// byte set), the byte itself for ASCII and half-width katakana.
std::vector<std::uint16_t> cellsOf(const std::string& utf8)
{
    iconv_t convert = iconv_open("EUC-JP", "UTF-8");
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    iconv(convert, &from, &fromLeft, &to, &toLeft);
    iconv_close(convert);
    out.resize(out.size() - toLeft);

    std::vector<std::uint16_t> cells;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<std::uint8_t>(out[i]);
        if (b == 0x8e) {  // half-width katakana
            cells.push_back(static_cast<std::uint8_t>(out[++i]));
        } else if (b >= 0xa1) {
            std::uint16_t jis = static_cast<std::uint16_t>(((b & 0x7f) << 8) | (static_cast<std::uint8_t>(out[++i]) & 0x7f));
            cells.push_back(jis);
            cells.push_back(static_cast<std::uint16_t>(jis | 0x80));
        } else {
            cells.push_back(b);
        }
    }
    return cells;
}

std::vector<std::uint16_t> cellsAt(int row, int column, std::size_t count)
{
    std::vector<std::uint16_t> cells;
    for (std::size_t i = 0; i < count; ++i) cells.push_back(machine().text.at(row, column + static_cast<int>(i)).code);
    return cells;
}

constexpr std::uint8_t PICTURE = 9;

class ViewerInfoPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine().settings = {};
        machine().reset();
        viewer = {};
        viewer.screenLines = 400;
        // A picture all over the screen, in a palette whose entries are all bright.
        machine().video.fill(PICTURE);
        for (int i = 0; i < 256; ++i) setPaletteEntry(i, 200, 200, 200);
    }
    void TearDown() override { machine().reset(); }

    static int pixel(int x, int y) { return machine().video.at(static_cast<std::size_t>(y) * 640 + x); }
};

TEST_F(ViewerInfoPanelTest, LinesStandAtColumnFiftyThree) {
    showInfoPanel("A.BMP", 320, 200, 8, 256, 0);
    struct Line {
        int row;
        const char* text;
    };
    const Line lines[] = {
        {1, "ビットマップ情報"},
        {2, "ファイル名  :A.BMP"},
        {3, "サイズ      :320*200"},
        {4, "カラーモード:8ﾋﾞｯﾄ"},
        {5, "パレット数  :256"},
    };
    for (const Line& line : lines) {
        std::vector<std::uint16_t> expected = cellsOf(line.text);
        EXPECT_EQ(cellsAt(line.row, 53, expected.size()), expected) << "row " << line.row;
        EXPECT_EQ(machine().text.at(line.row, 53 + static_cast<int>(expected.size())).code, 0x20) << "row " << line.row;
        EXPECT_EQ(machine().text.at(line.row, 52).code, 0x20) << "row " << line.row;
    }
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(machine().text.at(row, 65).code, ':') << "row " << row;
    EXPECT_EQ(cellsAt(0, 0, 80), std::vector<std::uint16_t>(80, 0x20));
    EXPECT_EQ(cellsAt(6, 53, 27), std::vector<std::uint16_t>(27, 0x20));
}

TEST_F(ViewerInfoPanelTest, NumbersAndLongNamesAsGiven) {
    showInfoPanel("PICS/HOLIDAY.BMP", -1, 32767, 24, -32768, 0);
    std::vector<std::uint16_t> name = cellsOf("ファイル名  :PICS/HOLIDAY.BMP");
    EXPECT_EQ(cellsAt(2, 53, name.size()), name);
    std::vector<std::uint16_t> size = cellsOf("サイズ      :-1*32767");
    EXPECT_EQ(cellsAt(3, 53, size.size()), size);
    std::vector<std::uint16_t> entries = cellsOf("パレット数  :-32768");
    EXPECT_EQ(cellsAt(5, 53, entries.size()), entries);
}

TEST_F(ViewerInfoPanelTest, BackdropIsACheckerboardOfTheDarkestEntry) {
    setPaletteEntry(200, 1, 1, 1);  // outside any small picture's own entries
    showInfoPanel("A.BMP", 640, 400, 1, 2, 0);
    int darkened = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            bool inside = x >= 424 && x <= 625 && y >= 16 && y <= 95 && (x + y) % 2 == 0;
            ASSERT_EQ(pixel(x, y), inside ? 200 : PICTURE) << "(" << x << ", " << y << ")";
            darkened += inside;
        }
    }
    EXPECT_EQ(darkened, 8080);
}

TEST_F(ViewerInfoPanelTest, DarkestEntryIsTheFirstOfTheSmallestSum) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> entries;  // index, green, red, blue
        int darkest;
    };
    const Case cases[] = {
        {"all equal", {}, 0},
        {"equal sums at 3 and 7", {{3, 10, 0, 0}, {7, 0, 0, 10}}, 3},
        {"a lower sum later", {{3, 10, 0, 0}, {7, 0, 0, 9}}, 7},
        {"black at 0", {{0, 0, 0, 0}, {255, 0, 0, 0}}, 0},
        {"the last entry", {{255, 0, 1, 0}}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& e : c.entries) setPaletteEntry(e[0], e[1], e[2], e[3]);
        showInfoPanel("A.BMP", 1, 1, 8, 256, 0);
        EXPECT_EQ(pixel(424, 16), c.darkest);
        EXPECT_EQ(pixel(425, 17), c.darkest);
        EXPECT_EQ(pixel(425, 16), PICTURE);
    }
}

TEST_F(ViewerInfoPanelTest, KeptScreenGetsNoBackdrop) {
    setPaletteEntry(4, 0, 0, 0);
    showInfoPanel("A.BMP", 1, 1, 8, 256, 1);
    EXPECT_EQ(machine().videoProbe.windowStores, 0u);
    EXPECT_EQ(pixel(424, 16), PICTURE);
    std::vector<std::uint16_t> heading = cellsOf("ビットマップ情報");
    EXPECT_EQ(cellsAt(1, 53, heading.size()), heading);
}

TEST_F(ViewerInfoPanelTest, SetTextCellTakesColumnThenRowFromZero) {
    setTextCell(53, 1);
    EXPECT_EQ(machine().console.row(), 1);
    EXPECT_EQ(machine().console.column(), 53);
    setTextCell(0, 0);
    EXPECT_EQ(machine().console.row(), 0);
    EXPECT_EQ(machine().console.column(), 0);
}

// A whole run on a UTF-8 name typed on Linux: the panel's cells hold its
// Shift-JIS glyphs, and the title shows it, a short name by the real name.
TEST(ViewerInfoPanelNamesTest, UnicodeNamesOnThePanelAndInTheTitle) {
    fixture::ScratchDir dir;
    fixture::BmpLayout bmp;
    bmp.width = 8;
    bmp.height = 8;
    bmp.clrUsed = 2;
    bmp.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    bmp.pixels.assign(64, 1);
    const std::string photo = "写真.bmp";
    const std::string smile = "\xF0\x9F\x98\x80.bmp";  // 😀.bmp
    fixture::writeFile(dir.file(photo), fixture::buildBmp(bmp));
    fixture::writeFile(dir.file(smile), fixture::buildBmp(bmp));

    fixture::MachineHostRecorder recorder;
    std::vector<std::uint16_t> nameRow;  // row 2 from column 53 at the key wait
    recorder.atKeyWait = [&] { nameRow = cellsAt(2, 53, 27); };
    struct Case {
        const std::string& argument;
        const char* panelName;
    };
    for (const Case c : {Case{photo, "写真.bmp"}, Case{smile, "~1.BMP"}}) {
        SCOPED_TRACE(c.panelName);
        robust::powerOn();
        pc98::machine().setHost(&recorder);
        recorder.opened.clear();
        EXPECT_EQ(robust::runViewer({"/I", c.argument}), 0);
        std::vector<std::uint16_t> expected = cellsOf(std::string("ファイル名  :") + c.panelName);
        expected.resize(27, 0x20);
        EXPECT_EQ(nameRow, expected);
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(host::windowTitle(recorder.opened[0].c_str()), "pixvu \xE2\x80\x94 " + c.argument);
        robust::powerDown();
    }
}

}  // namespace
