// The /I panel: five lines about the picture at the upper right of the text
// screen, over a checkerboard of the palette's darkest colour.
#include <cstdint>

#include "viewer/display/screen.h"
#include "platform/runtime.h"
#include "platform/text_services.h"

namespace {

constexpr int PANEL_COLUMN = 53;
constexpr int BACKDROP_LEFT = 424;  // top-left pixel of text column 53, row 1
constexpr int BACKDROP_TOP = 16;
constexpr int BACKDROP_SPAN_X = 200;
constexpr int BACKDROP_SPAN_Y = 80;

// Shift-JIS texts of the panel.
constexpr const char* PANEL_HEADING = "\x83\x72\x83\x62\x83\x67\x83\x7d\x83\x62\x83\x76\x8f\xee\x95\xf1";  // ビットマップ情報
constexpr const char* PANEL_FILE_NAME = "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc  :%s";  // ファイル名  :%s
constexpr const char* PANEL_SIZE = "\x83\x54\x83\x43\x83\x59      :%d*%d";               // サイズ      :%d*%d
constexpr const char* PANEL_DEPTH =
    "\x83\x4a\x83\x89\x81\x5b\x83\x82\x81\x5b\x83\x68:%d\xcb\xde\xaf\xc4";              // カラーモード:%dﾋﾞｯﾄ
constexpr const char* PANEL_PALETTE = "\x83\x70\x83\x8c\x83\x62\x83\x67\x90\x94  :%d";  // パレット数  :%d

// All 256 entries count, also those the picture left from earlier ones.
std::uint8_t darkestPaletteEntry()
{
    int darkest = 0;
    int smallest = 766;
    for (int index = 0; index < 256; ++index) {
        std::uint8_t green, red, blue;
        readPaletteEntry(index, &green, &red, &blue);
        int sum = green + red + blue;
        if (sum < smallest) {
            smallest = sum;
            darkest = index;
        }
    }
    return static_cast<std::uint8_t>(darkest);
}

}  // namespace

void setTextCell(int x, int y) { setTextRowColumn(y + 1, x + 1); }

void showInfoPanel(const char* fileName, std::int16_t width, std::int16_t height, std::int16_t depth,
                   std::int16_t paletteEntries, std::int16_t keepScreen)
{
    std::uint8_t darkest = darkestPaletteEntry();
    if (keepScreen == 0) {
        for (int i = 0; i < BACKDROP_SPAN_Y; i += 2) {
            for (int j = 0; j <= BACKDROP_SPAN_X; j += 2) {
                putPixel(static_cast<std::int16_t>(BACKDROP_LEFT + j), static_cast<std::int16_t>(BACKDROP_TOP + i),
                         darkest);
                putPixel(static_cast<std::int16_t>(BACKDROP_LEFT + 1 + j),
                         static_cast<std::int16_t>(BACKDROP_TOP + 1 + i), darkest);
            }
        }
    }
    setTextCell(PANEL_COLUMN, 1);
    consolePrint("%s", PANEL_HEADING);
    setTextCell(PANEL_COLUMN, 2);
    consolePrint(PANEL_FILE_NAME, fileName);
    setTextCell(PANEL_COLUMN, 3);
    consolePrint(PANEL_SIZE, width, height);
    setTextCell(PANEL_COLUMN, 4);
    consolePrint(PANEL_DEPTH, depth);
    setTextCell(PANEL_COLUMN, 5);
    consolePrint(PANEL_PALETTE, paletteEntries);
}
