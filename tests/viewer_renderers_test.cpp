// The renderers and layouts, fed through the chunks as the load cycles feed
// them, read back from video memory: single pixels at bank boundaries, pad
// bytes, cut pixels, several passes, tiles, and bytes no fill delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "bmp_writer.h"
#include "viewer/display/screen.h"
#include "machine/machine.h"
#include "viewer_fixture.h"

namespace {

using pc98::machine;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t STALE = 0xc7;  // what the chunks hold before a fill

std::size_t rowBytes(int depth, int width) { return ((static_cast<std::size_t>(width) * depth + 31) / 32) * 4; }

std::uint8_t pixelAt(std::size_t offset) { return machine().video.at(offset); }
std::uint8_t pixelAt(int x, int y) { return pixelAt(static_cast<std::size_t>(y) * 640 + x); }

class ViewerRendererTest : public fixture::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        viewer.screenLines = 400;
        viewer.layout = LAYOUT_NORMAL;
        viewer.paletteDivisor = 1;
        chunks.assign(MAX_CHUNKS, Bytes(CHUNK_ALLOC_BYTES, STALE));
        for (int i = 0; i < MAX_CHUNKS; ++i) viewer.chunkTable[i] = chunks[i].data();
        viewer.chunkCount = 1;
    }

    // The state the file loop sets before a picture's first pass.
    void startPicture(int depth, int width, int height) {
        viewer.bitsPerPixel = static_cast<std::int16_t>(depth);
        viewer.imageWidth = static_cast<std::int16_t>(width);
        viewer.imageHeight = static_cast<std::int16_t>(height);
        std::int16_t start = static_cast<std::int16_t>((height > viewer.screenLines ? viewer.screenLines : height) - 1);
        viewer.drawColumn = 0;
        viewer.drawRow = start;
        viewer.tileStartColumn = 0;
        viewer.tileStartRow = start;
        viewer.pictureDone = 0;
    }

    // One fill: the bytes from chunk 0 on; the rest of the chunks keep
    // what they held.
    void fill(const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) chunks[i / IMAGE_CHUNK_BYTES][i % IMAGE_CHUNK_BYTES] = bytes[i];
        viewer.loadedBytes = static_cast<std::int32_t>(bytes.size());
    }

    // Load cycles as the file loop runs them over a file holding `data`:
    // each fill reads chunk by chunk and stops at the end of the data.
    int runLoadCycles(const Bytes& data) {
        std::size_t position = 0;
        bool endOfFile = false;
        int passes = 0;
        while (!endOfFile && viewer.pictureDone == 0) {
            std::int32_t delivered = 0;
            for (int i = 0; i < viewer.chunkCount && !endOfFile; ++i) {
                std::size_t n = std::min<std::size_t>(IMAGE_CHUNK_BYTES, data.size() - position);
                std::memcpy(chunks[i].data(), data.data() + position, n);
                position += n;
                delivered += static_cast<std::int32_t>(n);
                endOfFile = n < IMAGE_CHUNK_BYTES;
            }
            viewer.loadedBytes = delivered;
            drawLoadedData();
            ++passes;
        }
        return passes;
    }

    std::vector<Bytes> chunks;
};

// What a picture must look like on the screen, worked out pixel by pixel
// from the file's rows, independently of the renderers.
struct Expected {
    int depth, width, height, screenLines, layout;
    const Bytes* data;        // pixel rows bottom-up, pad bytes included
    std::size_t delivered;    // bytes of it the file really has

    std::uint8_t colour(int column, int stored) const {
        std::size_t row = stored * rowBytes(depth, width);
        switch (depth) {
        case 1: return ((*data)[row + column / 8] >> (7 - column % 8)) & 1;
        case 4: return column % 2 ? (*data)[row + column / 2] & 0x0f : (*data)[row + column / 2] >> 4;
        case 8: return (*data)[row + column];
        default: {
            std::size_t at = row + 3 * column;
            return static_cast<std::uint8_t>(((*data)[at] + (*data)[at + 1] + (*data)[at + 2]) / 3);
        }
        }
    }
    bool inFile(int column, int stored) const {
        std::size_t lastByte = stored * rowBytes(depth, width) + (static_cast<std::size_t>(column) * depth + depth - 1) / 8;
        return lastByte < delivered;
    }
    void drawAt(Bytes& memory, int x0, int y0) const {
        int startRow = std::min(height, screenLines) - 1;
        for (int stored = 0; stored <= startRow; ++stored) {
            int y = y0 + startRow - stored;
            for (int column = 0; column < width && x0 + column < 640; ++column) {
                std::size_t offset = static_cast<std::size_t>(y) * 640 + x0 + column;
                if (inFile(column, stored) && offset < pc98::kVideoBytes) memory[offset] = colour(column, stored);
            }
        }
    }
    Bytes screen() const {
        Bytes memory(machine().video.contents().size(), 0);
        if (layout == LAYOUT_NORMAL) drawAt(memory, 0, 0);
        if (layout == LAYOUT_CENTRE)
            drawAt(memory, std::max(0, 320 - width / 2), std::max(0, screenLines / 2 - height / 2));
        if (layout == LAYOUT_TILE)
            for (int y = 0; y < screenLines; y += height)
                for (int x = 0; x < 640; x += width) drawAt(memory, x, y);
        return memory;
    }
};

// The first pixel where video memory differs from `expected`, or "".
std::string firstDifference(const Bytes& expected) {
    const auto& bytes = machine().video.contents();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (bytes[i] != expected[i]) {
            std::ostringstream out;
            out << "pixel (" << i % 640 << ", " << i / 640 << "): " << int(bytes[i]) << ", expected "
                << int(expected[i]);
            return out.str();
        }
    }
    return "";
}

TEST_F(ViewerRendererTest, PicturesComeOutWholeInEveryDepthLayoutAndPassSize) {
    struct Case {
        const char* name;
        int depth, width, height, screenLines, layout, chunkCount;
        double share;  // of the pixel data the file holds
        int passes;    // load cycles the file loop runs
    };
    const Case cases[] = {
        {"8 bits, 640x400, three chunks", 8, 640, 400, 400, LAYOUT_NORMAL, 3, 1.0, 3},
        {"8 bits, one chunk, many passes", 8, 640, 100, 400, LAYOUT_NORMAL, 1, 1.0, 3},
        {"8 bits, pad bytes", 8, 5, 7, 400, LAYOUT_NORMAL, 1, 1.0, 1},
        {"8 bits, 638 wide, centred", 8, 638, 20, 400, LAYOUT_CENTRE, 16, 1.0, 1},
        {"8 bits, wider than the screen, centred", 8, 700, 30, 400, LAYOUT_CENTRE, 1, 1.0, 1},
        {"8 bits, taller than the screen", 8, 16, 600, 400, LAYOUT_NORMAL, 1, 1.0, 1},
        {"8 bits, tiles over several passes", 8, 333, 150, 480, LAYOUT_TILE, 1, 1.0, 2},
        {"8 bits, tiles past video memory at 480 lines", 8, 640, 479, 480, LAYOUT_TILE, 4, 1.0, 3},
        {"1 bit, 1 wide", 1, 1, 9, 400, LAYOUT_NORMAL, 1, 1.0, 1},
        {"1 bit, wider than the screen, centred", 1, 700, 50, 400, LAYOUT_CENTRE, 1, 1.0, 1},
        {"1 bit, tiles", 1, 45, 31, 400, LAYOUT_TILE, 1, 1.0, 1},
        {"4 bits, 640x480, two passes", 4, 640, 480, 480, LAYOUT_NORMAL, 3, 1.0, 2},
        {"4 bits, tiles", 4, 9, 7, 400, LAYOUT_TILE, 1, 1.0, 1},
        {"4 bits, centred odd place", 4, 131, 61, 400, LAYOUT_CENTRE, 1, 1.0, 1},
        {"24 bits, pixels cut at pass ends", 24, 50, 400, 400, LAYOUT_NORMAL, 1, 1.0, 3},
        {"24 bits, pixel split between chunks", 24, 50, 400, 400, LAYOUT_NORMAL, 2, 1.0, 2},
        {"24 bits, cut pixels in tiles", 24, 50, 300, 400, LAYOUT_TILE, 1, 1.0, 2},
        {"24 bits, tiles over three passes", 24, 61, 400, 400, LAYOUT_TILE, 1, 1.0, 3},
        {"24 bits, wider than the screen, centred", 24, 701, 20, 400, LAYOUT_CENTRE, 1, 1.0, 2},
        {"24 bits, centred, 3 wide", 24, 3, 5, 480, LAYOUT_CENTRE, 1, 1.0, 1},
        {"24 bits, 640x480 at 400 lines", 24, 640, 480, 400, LAYOUT_NORMAL, 16, 1.0, 2},
        {"8 bits, file ends early", 8, 64, 50, 400, LAYOUT_NORMAL, 1, 0.43, 1},
        {"8 bits, file ends early, tiles", 8, 64, 50, 400, LAYOUT_TILE, 1, 0.43, 1},
        {"8 bits, file ends early after passes, tiles", 8, 300, 300, 400, LAYOUT_TILE, 1, 0.77, 3},
        {"4 bits, file ends inside a group", 4, 30, 20, 400, LAYOUT_NORMAL, 1, 0.51, 1},
        {"24 bits, file ends inside a pixel", 24, 50, 400, 400, LAYOUT_NORMAL, 1, 0.61, 2},
        {"24 bits, file ends inside a pixel, tiles", 24, 50, 400, 400, LAYOUT_TILE, 1, 0.61, 2},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        viewer.screenLines = static_cast<std::int16_t>(c.screenLines);
        viewer.layout = static_cast<std::int16_t>(c.layout);
        viewer.chunkCount = static_cast<std::int16_t>(c.chunkCount);
        Bytes data = fixture::randomBytes(rowBytes(c.depth, c.width) * c.height, seed++);
        std::size_t delivered = static_cast<std::size_t>(data.size() * c.share);
        if (c.share < 1.0 && delivered % 3 == 0) ++delivered;  // never a whole number of pixels
        Bytes file(data.begin(), data.begin() + delivered);
        startPicture(c.depth, c.width, c.height);

        EXPECT_EQ(runLoadCycles(file), c.passes);

        Expected expected{c.depth, c.width, c.height, c.screenLines, c.layout, &data, delivered};
        EXPECT_EQ(firstDifference(expected.screen()), "");
        EXPECT_EQ(viewer.pictureDone, c.share < 1.0 ? 0 : 1);
    }
}

TEST_F(ViewerRendererTest, OneBitWideRowDrawsOnlyBitSevenOfItsGroup) {
    startPicture(1, 1, 3);
    fill({0x80, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    drawLoadedData();
    EXPECT_EQ(pixelAt(0, 2), 1);
    EXPECT_EQ(pixelAt(0, 1), 0);
    EXPECT_EQ(pixelAt(0, 0), 1);
    for (int x = 1; x < 32; ++x) ASSERT_EQ(pixelAt(x, 0) | pixelAt(x, 1) | pixelAt(x, 2), 0) << "x " << x;
    EXPECT_EQ(machine().videoProbe.windowStores, 3u);
    EXPECT_EQ(viewer.pictureDone, 1);
}

TEST_F(ViewerRendererTest, RowsWithoutWidthTakeOneGroupEachAndDrawNothing) {
    for (int depth : {1, 4}) {
        for (int width : {0, -5}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width));
            SetUp();
            startPicture(depth, width, 3);
            fill(Bytes(20, 0xff));
            drawLoadedData();
            EXPECT_EQ(viewer.pictureDone, 1);
            EXPECT_EQ(viewer.drawRow, -1);
            EXPECT_EQ(machine().videoProbe.windowStores, 0u);
        }
    }
}

TEST_F(ViewerRendererTest, FourBitGroupCrossesIntoTheNextBankPixelByPixel) {
    viewer.loadedBytes = 4;
    chunks[0][0] = 0x12;
    chunks[0][1] = 0x34;
    chunks[0][2] = 0x56;
    chunks[0][3] = 0x78;
    startPicture(4, 8, 1);
    renderDepth4(124, 51, 8, 1, viewer.chunkTable);
    // x = 124..127 are places 7FFCh..7FFFh of bank 0, x = 128..131 places 0..3 of bank 1.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(pixelAt(32764 + k), k + 1) << "pixel " << k;
    EXPECT_EQ(machine().videoProbe.bankStores, 8u);
    EXPECT_EQ(machine().video.bankRegister, 1);
    EXPECT_EQ(viewer.pictureDone, 1);
}

TEST_F(ViewerRendererTest, EightBitPadBytesNeverShow) {
    startPicture(8, 5, 2);
    fill({1, 2, 3, 4, 5, 0xe1, 0xe2, 0xe3, 11, 12, 13, 14, 15, 0xe4, 0xe5, 0xe6});
    drawLoadedData();
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixelAt(x, 1), x + 1);
        EXPECT_EQ(pixelAt(x, 0), x + 11);
    }
    for (int x = 5; x < 8; ++x) EXPECT_EQ(pixelAt(x, 0) | pixelAt(x, 1), 0) << "x " << x;
    // One 32-bit store for the whole group, one byte store for the cut one.
    EXPECT_EQ(machine().videoProbe.windowStores, 4u);
}

TEST_F(ViewerRendererTest, EightBitRowReachesTheRightEdge) {
    Bytes row(640);
    for (int x = 0; x < 638; ++x) row[x] = static_cast<std::uint8_t>(x % 200 + 1);
    row[638] = row[639] = 0xee;  // pad
    viewer.layout = LAYOUT_CENTRE;
    startPicture(8, 638, 1);
    fill(row);
    drawLoadedData();
    EXPECT_EQ(pixelAt(0, 200), 0);  // x0 = 1, y0 = 200
    EXPECT_EQ(pixelAt(1, 200), 1);
    EXPECT_EQ(pixelAt(637, 200), 636 % 200 + 1);
    EXPECT_EQ(pixelAt(638, 200), 637 % 200 + 1);
    EXPECT_EQ(pixelAt(639, 200), 0);
}

TEST_F(ViewerRendererTest, EightBitGroupsKeepTheirSingleStore) {
    viewer.screenLines = 480;
    startPicture(8, 640, 480);
    fill(fixture::randomBytes(640 * 480, 7));
    viewer.chunkCount = 11;
    drawLoadedData();
    EXPECT_EQ(viewer.pictureDone, 1);
    EXPECT_EQ(machine().videoProbe.windowStores, 640u * 480u / 4u);
    EXPECT_EQ(machine().videoProbe.bankStores, 640u * 480u / 4u);
}

TEST_F(ViewerRendererTest, EightBitGroupAcrossTheLastBankDropsWhatLiesPastIt) {
    startPicture(8, 4, 1);
    fill({0x21, 0x22, 0x23, 0x24});
    // Offset 819 * 640 + 126 = 524286: two pixels in bank 15, two past it.
    renderDepth8(126, 819, 4, 1, viewer.chunkTable);
    EXPECT_EQ(pixelAt(524286), 0x21);
    EXPECT_EQ(pixelAt(524287), 0x22);
    EXPECT_EQ(machine().video.contents()[524288], 0);  // the window's slack stays clean
    EXPECT_EQ(machine().video.contents()[524289], 0);
    EXPECT_EQ(machine().videoProbe.droppedStores, 2u);
}

TEST_F(ViewerRendererTest, TwentyFourBitGreyAndPadBytes) {
    // 3 pixels wide: 9 pixel bytes and 3 pad bytes a row.
    startPicture(24, 3, 2);
    fill({10, 20, 30, 255, 255, 254, 0, 0, 2, 0x99, 0x99, 0x99,  // bottom row
          1, 1, 1, 3, 4, 5, 200, 100, 0, 0x99, 0x99, 0x99});
    drawLoadedData();
    EXPECT_EQ(pixelAt(0, 1), 20);
    EXPECT_EQ(pixelAt(1, 1), 254);
    EXPECT_EQ(pixelAt(2, 1), 0);
    EXPECT_EQ(pixelAt(0, 0), 1);
    EXPECT_EQ(pixelAt(1, 0), 4);
    EXPECT_EQ(pixelAt(2, 0), 100);
    EXPECT_EQ(pixelAt(3, 0) | pixelAt(3, 1), 0);
    // Every pixel through putPixel: its own bank store.
    EXPECT_EQ(machine().videoProbe.bankStores, 6u);
    EXPECT_EQ(machine().palette.entries[20].green, 20);
}

TEST_F(ViewerRendererTest, TwentyFourBitCutPixelAndPadRunWaitForTheNextPass) {
    // 2 pixels wide: 6 pixel bytes and 2 pad bytes a row, 3 rows.
    const Bytes data = {30, 30, 30, 60, 60, 60, 0xee, 0xee, 90, 90, 90, 120, 120, 120, 0xee, 0xee,
                        150, 150, 150, 180, 180, 180, 0xee, 0xee};
    startPicture(24, 2, 3);
    struct Pass {
        std::size_t from, to;
    };
    // A pass ending inside a pixel, then inside a row's pad bytes.
    for (Pass pass : {Pass{0, 4}, Pass{4, 7}, Pass{7, 24}}) {
        fill(Bytes(data.begin() + pass.from, data.begin() + pass.to));
        drawLoadedData();
        if (pass.to == 4) {
            EXPECT_EQ(pixelAt(0, 2), 30);
            EXPECT_EQ(pixelAt(1, 2), 0);  // only one of its bytes has come
        }
    }
    EXPECT_EQ(pixelAt(1, 2), 60);
    EXPECT_EQ(pixelAt(0, 1), 90);
    EXPECT_EQ(pixelAt(1, 1), 120);
    EXPECT_EQ(pixelAt(0, 0), 150);
    EXPECT_EQ(pixelAt(1, 0), 180);
    EXPECT_EQ(viewer.pictureDone, 1);
}

TEST_F(ViewerRendererTest, NextPictureTakesNoCarryOver) {
    startPicture(24, 2, 1);
    fill({10, 10, 10, 20});  // ends one byte into the second pixel
    drawLoadedData();
    ASSERT_EQ(viewer.pixelCarry.byteCount, 1);
    machine().video.reset();
    startPicture(24, 2, 1);
    fill({40, 40, 40, 50, 50, 50, 0, 0});
    drawLoadedData();
    EXPECT_EQ(pixelAt(0, 0), 40);
    EXPECT_EQ(pixelAt(1, 0), 50);
}

TEST_F(ViewerRendererTest, BytesNoFillDeliveredAreNotDrawn) {
    // The chunk still holds an earlier picture's bytes behind the new data.
    std::fill(chunks[0].begin(), chunks[0].end(), 0x44);
    startPicture(8, 8, 4);
    fill({1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3});
    drawLoadedData();
    EXPECT_EQ(pixelAt(0, 3), 1);
    EXPECT_EQ(pixelAt(7, 2), 2);
    EXPECT_EQ(pixelAt(0, 1), 3);
    EXPECT_EQ(pixelAt(1, 1), 3);
    EXPECT_EQ(pixelAt(2, 1), 0);
    EXPECT_EQ(pixelAt(0, 0), 0);
    EXPECT_EQ(viewer.pictureDone, 0);
    EXPECT_EQ(machine().videoProbe.windowStores, 6u);
}

TEST_F(ViewerRendererTest, GreyPaletteFollowsTheDivisor) {
    for (std::int16_t divisor : {std::int16_t{1}, std::int16_t{2}}) {
        SCOPED_TRACE(divisor);
        machine().reset();
        viewer.paletteDivisor = divisor;
        loadGreyPalette();
        const auto& entries = machine().palette.entries;
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(entries[i].green, i / divisor) << "entry " << i;
            ASSERT_EQ(entries[i].red, i / divisor) << "entry " << i;
            ASSERT_EQ(entries[i].blue, i / divisor) << "entry " << i;
        }
    }
}

TEST_F(ViewerRendererTest, OtherDepthsAndLayoutsDrawNothing) {
    struct Case {
        int depth;
        std::int16_t layout;
    };
    for (Case c : {Case{2, LAYOUT_NORMAL}, Case{64, LAYOUT_NORMAL}, Case{0, LAYOUT_TILE}, Case{8, 4}, Case{8, 0}}) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", layout " + std::to_string(c.layout));
        machine().reset();
        viewer.layout = c.layout;
        startPicture(c.depth, 16, 16);
        fill(fixture::randomBytes(1024, 3));
        drawLoadedData();
        EXPECT_EQ(machine().videoProbe.windowStores, 0u);
        EXPECT_EQ(viewer.pictureDone, 0);
        EXPECT_EQ(viewer.drawRow, 15);
    }
}

TEST_F(ViewerRendererTest, HeightZeroOrBelowCompletesAtOnce) {
    for (std::int16_t layout : {LAYOUT_NORMAL, LAYOUT_CENTRE}) {
        machine().reset();
        viewer.layout = layout;
        startPicture(8, 16, 0);
        fill(fixture::randomBytes(64, 5));
        drawLoadedData();
        EXPECT_EQ(machine().videoProbe.windowStores, 0u);
        EXPECT_EQ(viewer.pictureDone, 1);
    }
}

// Layout arithmetic, seen through a renderer that records its calls.
struct RendererCall {
    int x0, y0, width, drawColumn, drawRow;
    bool operator==(const RendererCall&) const = default;
};
std::vector<RendererCall> calls;

void recordingRenderer(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t, std::uint8_t* const*)
{
    calls.push_back({x0, y0, width, viewer.drawColumn, viewer.drawRow});
    viewer.drawColumn = 5;  // as if a band had been drawn
    viewer.drawRow = static_cast<std::int16_t>(viewer.drawRow - 10);
}

TEST_F(ViewerRendererTest, CentreLayoutArithmetic) {
    struct Case {
        int width, height, screenLines, x0, y0;
    };
    const Case cases[] = {
        {101, 101, 400, 270, 150}, {641, 100, 400, 0, 150}, {700, 100, 400, 0, 150},
        {100, 500, 400, 270, 0},   {101, 101, 480, 270, 190}, {1, 1, 400, 320, 200},
        {-10, -3, 400, 325, 201},  // each half truncates toward zero
    };
    for (const Case& c : cases) {
        calls.clear();
        placePicture(LAYOUT_CENTRE, static_cast<std::int16_t>(c.width), static_cast<std::int16_t>(c.height),
                     static_cast<std::int16_t>(c.screenLines), 1, viewer.chunkTable, recordingRenderer);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].x0, c.x0) << c.width << "x" << c.height;
        EXPECT_EQ(calls[0].y0, c.y0) << c.width << "x" << c.height;
    }
    calls.clear();
    viewer.drawColumn = 0;
    viewer.drawRow = 0;
    placePicture(LAYOUT_NORMAL, 700, 700, 400, 1, viewer.chunkTable, recordingRenderer);
    EXPECT_EQ(calls, (std::vector<RendererCall>{{0, 0, 700, 0, 0}}));
}

TEST_F(ViewerRendererTest, TilesStartFromTheSameRestartPoint) {
    startPicture(8, 200, 150);
    viewer.tileStartColumn = 3;
    viewer.tileStartRow = 120;
    calls.clear();
    placePicture(LAYOUT_TILE, 200, 150, 400, 1, viewer.chunkTable, recordingRenderer);
    std::vector<RendererCall> expected;
    for (int y : {0, 150, 300})
        for (int x : {0, 200, 400, 600}) expected.push_back({x, y, 200, 3, 120});
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(viewer.tileStartColumn, 5);
    EXPECT_EQ(viewer.tileStartRow, 110);
}

TEST_F(ViewerRendererTest, TileRowsPastTheScreenGoToUndisplayedMemory) {
    // 200 x 150 on 400 lines: the tiles at y = 300 reach line 449.
    startPicture(8, 200, 150);
    viewer.layout = LAYOUT_TILE;
    fill(Bytes(200 * 150, 0x3c));
    drawLoadedData();
    EXPECT_EQ(pixelAt(639, 449), 0x3c);  // the tile at x = 600 shows 40 columns
    EXPECT_EQ(pixelAt(0, 450), 0);
    EXPECT_EQ(machine().videoProbe.windowStores, 3u * (3u * 50u + 10u) * 150u);
}

TEST_F(ViewerRendererTest, TileOfNoSizeDrawsNothingAndCompletes) {
    struct Case {
        int width, height;
    };
    for (Case c : {Case{0, 10}, Case{10, 0}, Case{-4, 10}, Case{10, -1}}) {
        calls.clear();
        viewer.pictureDone = 0;
        placePicture(LAYOUT_TILE, static_cast<std::int16_t>(c.width), static_cast<std::int16_t>(c.height), 400, 1,
                     viewer.chunkTable, recordingRenderer);
        EXPECT_TRUE(calls.empty()) << c.width << "x" << c.height;
        EXPECT_EQ(viewer.pictureDone, 1) << c.width << "x" << c.height;
    }
}

}  // namespace
