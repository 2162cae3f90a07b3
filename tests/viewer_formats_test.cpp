// The formats beyond plain bottom-up rows: RLE8 and RLE4 decoded while the
// chunks fill, top-down pictures, 16- and 32-bit pictures in grey, OS/2
// headers, and the formats that are not drawn. Whole runs on a reset
// machine, the screen read back at the key wait.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/program/viewer_main.h"
#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/bmp_reader.h"
#include "viewer/bitmap/chunk_buffer.h"
#include "bmp_writer.h"
#include "machine/machine.h"
#include "platform/runtime.h"
#include "viewer_fixture.h"
#include "viewer_process.h"

namespace {

using fixture::BmpColour;
using fixture::BmpLayout;
using pc98::machine;
using Bytes = std::vector<std::uint8_t>;

constexpr int LINE = 640;
constexpr std::uint8_t PIXEL_MARKER = 0xA5;

// A palette entry as green, red, blue, the order of its ports.
std::array<int, 3> grb(const pc98::Palette::Entry& e) { return {e.green, e.red, e.blue}; }

class ViewerFormatsTest : public fixture::ViewerTest {
protected:
    fixture::ScratchDir dir;

    ViewerFormatsTest() { keepTrace = true; }
    void SetUp() override {
        ViewerTest::SetUp();
        host.otherKey = 'x';
        host.screenBytes = pc98::kVideoBytes;
    }
    static void releaseViewer() { releaseViewerProcess(); }

    // One run over PIC.BMP holding `file`, on a freshly reset machine whose
    // far heap holds `chunks` chunks (0: the default, all 16).
    int show(const Bytes& file, std::vector<std::string> switches = {}, int chunks = 0) {
        releaseViewer();
        host.screens.clear();
        host.palettes.clear();
        host.transcript.clear();
        machine().settings = {};
        if (chunks > 0) machine().settings.farHeapBytes = static_cast<std::size_t>(chunks) * CHUNK_ALLOC_BYTES + 4096;
        machine().reset();
        machine().trace.keepInMemory(true);
        fixture::writeFile("PIC.BMP", file);
        std::vector<std::string> args{"PIXVU.EXE"};
        args.insert(args.end(), switches.begin(), switches.end());
        args.push_back("PIC.BMP");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return runViewerProgram(static_cast<int>(args.size()), argv.data());
    }

    const Bytes& screen() {
        static const Bytes none;
        return host.screens.empty() ? none : host.screens.front();
    }

    // Bytes the file's DOS reads delivered, and how many reads there were.
    std::uint64_t bytesRead(int* reads = nullptr) {
        std::uint64_t total = 0;
        int n = 0;
        for (const std::string& line : machine().trace.lines()) {
            if (line.rfind("int 21 ax=3f00", 0) != 0) continue;
            std::size_t at = line.find("-> ax=");
            if (at == std::string::npos || line.find("cf=1") != std::string::npos) continue;
            total += std::stoul(line.substr(at + 6, 4), nullptr, 16);
            ++n;
        }
        if (reads) *reads = n;
        return total;
    }
};

// Colour index of picture pixel (x, y), y counted from the picture's top;
// -1 where the picture leaves the pixel undrawn.
using IndexOf = std::function<int(int, int)>;

// Video memory as a picture must leave it, worked out from its pixels alone:
// the rows that fit, bottom rows for a bottom-up picture and top rows for a
// top-down one, upright at the layout's places.
Bytes modelScreen(int width, int height, bool topDown, int lines, std::int16_t layout, const IndexOf& index) {
    Bytes memory(pc98::kVideoBytes, 0);
    const int shown = std::min(height, lines);
    const int firstRow = topDown ? 0 : height - shown;
    auto place = [&](int x0, int y0) {
        for (int r = 0; r < shown; ++r)
            for (int c = 0; c < width && x0 + c < LINE; ++c) {
                std::size_t offset = static_cast<std::size_t>(y0 + r) * LINE + x0 + c;
                int v = index(c, firstRow + r);
                if (offset < memory.size() && v >= 0) memory[offset] = static_cast<std::uint8_t>(v);
            }
    };
    if (layout == LAYOUT_NORMAL) place(0, 0);
    if (layout == LAYOUT_CENTRE) place(std::max(0, 320 - width / 2), std::max(0, lines / 2 - height / 2));
    if (layout == LAYOUT_TILE)
        for (int y = 0; y < lines; y += height)
            for (int x = 0; x < LINE; x += width) place(x, y);
    return memory;
}

// The switches for a layout and a screen height.
std::vector<std::string> switchesFor(std::int16_t layout, int lines) {
    std::vector<std::string> s;
    if (layout == LAYOUT_TILE) s.push_back("/T");
    if (layout == LAYOUT_CENTRE) s.push_back("/C");
    if (lines == 480) s.push_back("/V");
    return s;
}

std::string firstDifference(const Bytes& actual, const Bytes& expected) {
    if (actual.size() != expected.size()) return "no screen at the key wait";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (actual[i] != expected[i]) {
            std::ostringstream out;
            out << "pixel (" << i % LINE << ", " << i / LINE << "): " << int(actual[i]) << ", expected "
                << int(expected[i]);
            return out.str();
        }
    }
    return "";
}

std::vector<BmpColour> greyTable(int entries) {
    std::vector<BmpColour> table;
    for (int i = 0; i < entries; ++i) {
        auto v = static_cast<std::uint8_t>(i * 255 / std::max(1, entries - 1));
        table.push_back({v, v, static_cast<std::uint8_t>(255 - v), 0});
    }
    return table;
}

// A picture of stored rows spelled out as text, one hex digit (4 bits) or
// two (8 bits) a pixel, top row first; '.' pairs or digits for index 0.
IndexOf grid(std::vector<std::string> rows, int digits) {
    return [rows = std::move(rows), digits](int x, int y) {
        std::string cell = rows[y].substr(static_cast<std::size_t>(x) * digits, digits);
        if (cell.find('.') != std::string::npos) return 0;
        return static_cast<int>(std::stoul(cell, nullptr, 16));
    };
}

// --- RLE ---------------------------------------------------------------

BmpLayout rlePicture(int bitCount, int width, int height, Bytes stream) {
    BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = static_cast<std::uint16_t>(bitCount);
    bmp.compression = bitCount == 8 ? 1 : 2;
    bmp.palette = greyTable(bitCount == 8 ? 256 : 16);
    bmp.pixels = std::move(stream);
    return bmp;
}

TEST_F(ViewerFormatsTest, Rle8CodesAndEscapesDrawTheirPixels) {
    const Bytes stream = {
        0x03, 0x11, 0x00, 0x03, 0x21, 0x22, 0x23, 0x00, 0x00, 0x00,  // run, odd literal and its pad, end of line
        0x00, 0x02, 0x02, 0x00, 0x02, 0x31, 0x00, 0x02, 0x01, 0x01,  // delta right, run, delta right and up
        0x00, 0x03, 0x41, 0x42, 0x43, 0x00, 0x00, 0x00,              // literal, end of line
        0x08, 0x51, 0x00, 0x00,                                      // a run of the whole row
        0x00, 0x05, 0x61, 0x62, 0x63, 0x64, 0x65, 0x00, 0x00, 0x01,  // literal, end of bitmap
    };
    ASSERT_EQ(show(fixture::buildBmp(rlePicture(8, 8, 5, stream))), 0);
    const IndexOf picture = grid({"6162636465......",
                                  "5151515151515151",
                                  "..........414243",
                                  "....3131........",
                                  "111111212223...."},
                                 2);
    EXPECT_EQ(firstDifference(screen(), modelScreen(8, 5, false, 400, LAYOUT_NORMAL, picture)), "");
    EXPECT_EQ(viewer.pictureDone, 1) << "the end of the bitmap skips the rest: the picture is complete";
}

TEST_F(ViewerFormatsTest, Rle4NibblesRunsAndDeltasAtOddColumns) {
    const Bytes stream = {
        0x05, 0x12, 0x02, 0x34, 0x00, 0x00,                    // runs alternate their two nibbles
        0x00, 0x03, 0x56, 0x70, 0x00, 0x02, 0x02, 0x00,        // 3-pixel literal, delta from an odd column
        0x01, 0x89, 0x00, 0x00,                                //   to an odd one
        0x00, 0x05, 0x9A, 0xBC, 0xD0, 0x00, 0x00, 0x02, 0x01, 0x01,  // 3-byte literal and pad, delta up
        0x01, 0xE0, 0x00, 0x01,
    };
    ASSERT_EQ(show(fixture::buildBmp(rlePicture(4, 7, 4, stream))), 0);
    const IndexOf picture = grid({"......E", "9ABCD..", "567..8.", "1212134"}, 1);
    EXPECT_EQ(firstDifference(screen(), modelScreen(7, 4, false, 400, LAYOUT_NORMAL, picture)), "");
}

TEST_F(ViewerFormatsTest, MalformedRunLengthDataDrawsWhatItDecodedAndNothingElse) {
    struct Case {
        const char* fault;
        int bitCount, width;
        Bytes stream;
        std::vector<std::string> rows;   // top row first, 3 rows
    };
    const Case cases[] = {
        {"run past the row's end: dropped, not wrapped", 8, 6,
         {0x09, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01},
         {"............", "2222........", "111111111111"}},
        {"literal past the row's end", 8, 6,
         {0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 0x33, 0x00, 0x00, 0x01, 0x44, 0x00, 0x01},
         {"............", "44..........", "010203040506"}},
        {"delta past the picture: the rest is skipped", 8, 6,
         {0x02, 0x55, 0x00, 0x02, 0x03, 0xC8, 0x06, 0x66, 0x00, 0x00, 0x06, 0x66},
         {"............", "............", "5555........"}},
        {"delta past the row's end", 8, 6,
         {0x00, 0x02, 0x0A, 0x00, 0x03, 0x77, 0x00, 0x00, 0x01, 0x78, 0x00, 0x01},
         {"............", "78..........", "............"}},
        {"end of line past the last row", 8, 6,
         {0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x99, 0x00, 0x00},
         {"............", "............", "11.........."}},
        {"stream ends inside a literal", 8, 6,
         {0x02, 0x12, 0x00, 0x00, 0x00, 0x05, 0x21, 0x22},
         {"............", "2122........", "1212........"}},
        {"stream ends inside a code", 8, 6,
         {0x03, 0x13, 0x00},
         {"............", "............", "131313......"}},
        {"stream ends inside a delta", 8, 6,
         {0x01, 0x14, 0x00, 0x02, 0x01},
         {"............", "............", "14.........."}},
        {"4 bits: run past an odd width", 4, 5,
         {0x07, 0xAB, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x01},
         {".....", "C....", "ABABA"}},
        {"4 bits: literal past the row, its pad read", 4, 5,
         {0x00, 0x06, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x02, 0xDD, 0x00, 0x01},
         {".....", "DD...", "12345"}},
        {"4 bits: stream ends between the nibbles of a literal", 4, 5,
         {0x00, 0x03, 0x9F},
         {".....", ".....", "9F..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Bytes file = fixture::buildBmp(rlePicture(c.bitCount, c.width, 3, c.stream));
        ASSERT_EQ(show(file), 0);
        const IndexOf picture = grid(c.rows, c.bitCount == 8 ? 2 : 1);
        EXPECT_EQ(firstDifference(screen(), modelScreen(c.width, 3, false, 400, LAYOUT_NORMAL, picture)), "");
        EXPECT_EQ(host.screens.size(), 1u);
    }
}

// A plain reading of a run-length stream into rows of pixels, for checking
// the decoder that works chunk by chunk: -1 for pixels nothing reached.
struct RleOracle {
    int width, height, bitCount;
    std::vector<std::vector<int>> rows;  // stored order

    void decode(const Bytes& s) {
        rows.assign(height, std::vector<int>(width, 0));
        int x = 0, y = 0;
        std::size_t i = 0;
        auto put = [&](int v) {
            if (x < width && y < height) rows[y][x] = v;
            if (x < width) ++x;
        };
        while (i + 1 < s.size() && y < height) {
            int a = s[i], b = s[i + 1];
            i += 2;
            if (a > 0) {
                for (int k = 0; k < a; ++k) put(bitCount == 8 ? b : (k % 2 ? b & 15 : b >> 4));
            } else if (b == 0) {
                ++y;
                x = 0;
            } else if (b == 1) {
                break;
            } else if (b == 2) {
                if (i + 1 >= s.size()) break;
                x = std::min(width, x + s[i]);
                y += s[i + 1];
                i += 2;
            } else {
                std::size_t bytes = bitCount == 8 ? b : (b + 1) / 2;
                for (int k = 0; k < b && i + (bitCount == 8 ? k : k / 2) < s.size(); ++k)
                    put(bitCount == 8 ? s[i + k] : (k % 2 ? s[i + k / 2] & 15 : s[i + k / 2] >> 4));
                i += bytes + (bytes & 1);
            }
        }
    }
};

// A stream of every kind of code with random lengths, deltas that move
// right and up, lines ended early, a few stray runs past the row.
Bytes randomRleStream(int bitCount, int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Bytes s;
    int x = 0, y = 0;
    while (y < height) {
        int kind = pick(20);
        if (kind < 8) {
            int n = 1 + pick(std::max(1, std::min(254, width - x + 6)));
            s.push_back(static_cast<std::uint8_t>(n));
            s.push_back(static_cast<std::uint8_t>(random()));
            x += n;
        } else if (kind < 15) {
            int n = 3 + pick(60);
            s.push_back(0);
            s.push_back(static_cast<std::uint8_t>(n));
            int bytes = bitCount == 8 ? n : (n + 1) / 2;
            for (int k = 0; k < bytes; ++k) s.push_back(static_cast<std::uint8_t>(random()));
            if (bytes & 1) s.push_back(0);
            x += n;
        } else if (kind < 17) {
            int dx = pick(12), dy = pick(10) == 0 ? 1 + pick(3) : 0;
            s.insert(s.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
            x += dx;
            y += dy;
        } else if (x >= width || kind < 19) {
            s.insert(s.end(), {0, 0});
            x = 0;
            ++y;
        }
        if (x > width + 40) {
            s.insert(s.end(), {0, 0});
            x = 0;
            ++y;
        }
    }
    s.insert(s.end(), {0, 1});
    return s;
}

TEST_F(ViewerFormatsTest, RunLengthPicturesLargerThanTheChunksLoadCycleByCycle) {
    struct Case {
        int bitCount, width, height, lines;
        std::int16_t layout;
        int chunks;
    };
    const Case cases[] = {
        {8, 640, 480, 480, LAYOUT_NORMAL, 1}, {4, 640, 480, 480, LAYOUT_NORMAL, 1},
        {8, 301, 333, 400, LAYOUT_CENTRE, 1}, {4, 333, 301, 400, LAYOUT_CENTRE, 2},
        {8, 300, 300, 400, LAYOUT_TILE, 1},   {4, 257, 390, 400, LAYOUT_TILE, 1},
        {8, 97, 700, 400, LAYOUT_NORMAL, 1},  {4, 1, 9, 400, LAYOUT_TILE, 1},
        {8, 640, 480, 480, LAYOUT_NORMAL, 16},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitCount) + " bits, " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + ", layout " + std::to_string(c.layout) + ", " +
                     std::to_string(c.chunks) + " chunks");
        BmpLayout bmp = rlePicture(c.bitCount, c.width, c.height, randomRleStream(c.bitCount, c.width, c.height, seed++));
        ASSERT_EQ(show(fixture::buildBmp(bmp), switchesFor(c.layout, c.lines), c.chunks), 0);

        RleOracle oracle{c.width, std::min(c.height, c.lines), c.bitCount, {}};
        oracle.decode(bmp.pixels);
        const int shown = std::min(c.height, c.lines);
        IndexOf picture = [&](int x, int y) { return oracle.rows[c.height - 1 - y][x]; };
        // Bottom-up: picture row y is stored row height - 1 - y; only the
        // stored rows the screen shows were decoded.
        IndexOf shownPart = [&](int x, int y) { return c.height - 1 - y < shown ? picture(x, y) : 0; };
        EXPECT_EQ(firstDifference(screen(), modelScreen(c.width, c.height, false, c.lines, c.layout, shownPart)), "");
    }
}

TEST_F(ViewerFormatsTest, FillsNeverWriteOutsideTheDataTheyDeliver) {
    // The decoder straight over chunks marked beyond their data: whatever
    // the stream, each fill writes only the bytes it counts, within the
    // chunks' 30000 data bytes, and the fills together give the same rows
    // however many chunks there are.
    constexpr std::uint8_t MARK = 0xC3;
    machine().settings.farHeapBytes = 64u << 20;
    machine().reset();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const int bitCount = seed % 2 ? 8 : 4;
        const int width = 1 + static_cast<int>(seed * 37 % 400);
        const int height = 20 + static_cast<int>(seed * 53 % 380);
        Bytes stream = randomRleStream(bitCount, width, height, seed);
        std::mt19937 random(seed);
        for (int k = 0; k < 40; ++k) stream[random() % stream.size()] = static_cast<std::uint8_t>(random());  // damage
        if (seed % 3 == 0) stream.resize(stream.size() * 2 / 3);
        fixture::writeFile("RLE.BIN", stream);

        std::vector<Bytes> decoded;
        for (int chunks : {1, 3}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(chunks) + " chunks");
            std::vector<Bytes> memory(chunks, Bytes(CHUNK_ALLOC_BYTES, MARK));
            std::vector<std::uint8_t*> table;
            for (Bytes& m : memory) table.push_back(m.data());
            viewer = {};
            viewer.screenLines = 400;
            viewer.imageWidth = static_cast<std::int16_t>(width);
            viewer.imageHeight = static_cast<std::int16_t>(height);
            viewer.rleEncoding = bitCount == 8 ? 1 : 2;
            viewer.bitmapFile = streamOpen("RLE.BIN", "rb");
            ASSERT_NE(viewer.bitmapFile, nullptr);
            Bytes all;
            int fills = 0;
            while (viewer.pixelDataEnded == 0 && fills < 1000) {
                for (Bytes& m : memory) std::fill(m.begin(), m.end(), MARK);
                fillChunks(static_cast<std::int16_t>(chunks), table.data());
                ++fills;
                ASSERT_GE(viewer.loadedBytes, 0);
                ASSERT_LE(viewer.loadedBytes, chunks * IMAGE_CHUNK_BYTES);
                for (int i = 0; i < chunks; ++i) {
                    std::int32_t used = std::clamp(viewer.loadedBytes - i * IMAGE_CHUNK_BYTES, 0, IMAGE_CHUNK_BYTES);
                    for (int b = used; b < CHUNK_ALLOC_BYTES; ++b)
                        ASSERT_EQ(memory[i][b], MARK) << "chunk " << i << " byte " << b << " past the data";
                    all.insert(all.end(), memory[i].begin(), memory[i].begin() + used);
                }
                ASSERT_TRUE(viewer.loadedBytes == chunks * IMAGE_CHUNK_BYTES || viewer.pixelDataEnded == 1)
                    << "a fill stops short only at the end of the data";
            }
            EXPECT_EQ(viewer.pixelDataEnded, 1);
            const std::size_t rowBytes = fixture::bmpRowBytes(width, bitCount);
            EXPECT_LE(all.size(), rowBytes * std::min(height, 400));
            decoded.push_back(all);
            streamClose(viewer.bitmapFile);
            viewer.bitmapFile = nullptr;
        }
        EXPECT_EQ(decoded[0], decoded[1]) << "seed " << seed << ": the fills depend on the number of chunks";
    }
    viewer = {};
}

TEST_F(ViewerFormatsTest, TheEndOfTheCodedDataEndsTheLoadCycles) {
    // Data behind the end: the end of bitmap, the last row shown, and the
    // end of a picture taller than the screen all end the cycles with the
    // rest of the file unread.
    const Bytes tail(300000, 0x5C);
    struct Case {
        const char* what;
        int height;
        Bytes stream;
    };
    Bytes rows;
    for (int r = 0; r < 600; ++r) rows.insert(rows.end(), {0x40, static_cast<std::uint8_t>(r), 0x00, 0x00});
    const Case cases[] = {
        {"end of bitmap", 10, {0x05, 0x07, 0x00, 0x01}},
        {"end of line on the last row, no end of bitmap", 2, {0x05, 0x07, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00}},
        {"taller than the screen", 600, rows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = c.stream;
        stream.insert(stream.end(), tail.begin(), tail.end());
        const Bytes file = fixture::buildBmp(rlePicture(8, 64, c.height, stream));
        ASSERT_EQ(show(file, {}, 1), 0);
        EXPECT_LT(bytesRead(), file.size() - tail.size() + 1024) << "the rest of the file is not read";
        EXPECT_EQ(host.screens.size(), 1u);
    }
    // The screen shows the bottom 400 stored rows of the tall picture.
    IndexOf tall = [](int x, int y) { return x < 0x40 ? (599 - y) & 0xff : 0; };
    EXPECT_EQ(firstDifference(screen(), modelScreen(64, 600, false, 400, LAYOUT_NORMAL, tall)), "");
    EXPECT_EQ(viewer.pictureDone, 1);
}

// --- top-down --------------------------------------------------------------

// Pixel data of a picture given by index(x, y), stored top row first when
// `topDown`, bottom row first otherwise.
Bytes storedRows(int bitCount, int width, int height, bool topDown, const IndexOf& index) {
    const std::size_t row = fixture::bmpRowBytes(width, bitCount);
    Bytes out(row * height, 0);
    for (int stored = 0; stored < height; ++stored) {
        int y = topDown ? stored : height - 1 - stored;
        std::uint8_t* p = out.data() + stored * row;
        for (int x = 0; x < width; ++x) {
            int v = index(x, y);
            switch (bitCount) {
            case 1: p[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
            case 4: p[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: p[x] = static_cast<std::uint8_t>(v); break;
            default:  // 24 bits: blue, green, red adding up to three times the index
                p[3 * x] = static_cast<std::uint8_t>(v);
                p[3 * x + 1] = static_cast<std::uint8_t>(v);
                p[3 * x + 2] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return out;
}

TEST_F(ViewerFormatsTest, TopDownPicturesStandUprightInEveryLayout) {
    struct Case {
        int bitCount, width, height, lines;
        std::int16_t layout;
        int chunks;
    };
    const Case cases[] = {
        {8, 21, 10, 400, LAYOUT_NORMAL, 0}, {8, 21, 10, 400, LAYOUT_CENTRE, 0}, {8, 150, 140, 400, LAYOUT_TILE, 1},
        {1, 45, 31, 400, LAYOUT_TILE, 0},   {4, 131, 61, 400, LAYOUT_CENTRE, 0}, {24, 50, 300, 480, LAYOUT_NORMAL, 1},
        {24, 61, 170, 400, LAYOUT_TILE, 1}, {8, 640, 480, 480, LAYOUT_NORMAL, 2}, {4, 640, 700, 400, LAYOUT_NORMAL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitCount) + " bits, " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + ", layout " + std::to_string(c.layout));
        const int mask = c.bitCount == 1 ? 1 : c.bitCount == 4 ? 15 : 255;
        IndexOf index = [&](int x, int y) { return (x * 7 + y * 13 + x * y) & mask; };
        BmpLayout bmp;
        bmp.width = c.width;
        bmp.height = -c.height;
        bmp.bitCount = static_cast<std::uint16_t>(c.bitCount);
        if (c.bitCount <= 8) bmp.palette = greyTable(1 << c.bitCount);
        bmp.pixels = storedRows(c.bitCount, c.width, c.height, true, index);
        ASSERT_EQ(show(fixture::buildBmp(bmp), switchesFor(c.layout, c.lines), c.chunks), 0);
        EXPECT_EQ(firstDifference(screen(), modelScreen(c.width, c.height, true, c.lines, c.layout, index)), "");
        EXPECT_EQ(viewer.pictureDone, 1);
    }
}

TEST_F(ViewerFormatsTest, TopDownPictureTallerThanTheScreenIsReadOnlyToItsLastShownRow) {
    // 640 x 600 at 8 bits over one chunk: the top 400 rows are 256,000
    // bytes, nine fills; the 128,000 bytes after them are never read.
    IndexOf index = [](int x, int y) { return (x + 3 * y) & 0xff; };
    BmpLayout bmp;
    bmp.width = 640;
    bmp.height = -600;
    bmp.palette = greyTable(256);
    bmp.pixels = storedRows(8, 640, 600, true, index);
    const Bytes file = fixture::buildBmp(bmp);
    ASSERT_EQ(show(file, {}, 1), 0);
    EXPECT_EQ(firstDifference(screen(), modelScreen(640, 600, true, 400, LAYOUT_NORMAL, index)), "");
    int reads = 0;
    std::uint64_t read = bytesRead(&reads);
    EXPECT_LT(read, file.size() - 100000);
    EXPECT_LE(read, 54 + 1024 + 9u * IMAGE_CHUNK_BYTES + 512);
}

TEST_F(ViewerFormatsTest, RunLengthPictureStoredTopDownStandsUpright) {
    const Bytes stream = {0x02, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01};
    BmpLayout bmp = rlePicture(8, 4, 3, stream);
    bmp.height = -3;
    ASSERT_EQ(show(fixture::buildBmp(bmp)), 0);
    EXPECT_EQ(firstDifference(screen(), modelScreen(4, 3, true, 400, LAYOUT_NORMAL,
                                                    grid({"0101....", "020202..", "03......"}, 2))),
              "");
}

// --- 16 and 32 bits ------------------------------------------------------

// A channel of `mask` scaled to 0..255, rounded to nearest.
int channelLevel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = std::countr_zero(mask);
    double max = mask >> shift;
    double value = (pixel & mask) >> shift;
    return static_cast<int>(std::floor(value * 255.0 / max + 0.5));
}
int greyOf(std::uint32_t pixel, const std::array<std::uint32_t, 3>& masks) {
    return (channelLevel(pixel, masks[0]) + channelLevel(pixel, masks[1]) + channelLevel(pixel, masks[2])) / 3;
}

TEST_F(ViewerFormatsTest, SixteenAndThirtyTwoBitPicturesShowInGrey) {
    struct Case {
        const char* what;
        int bitCount, width, height;
        std::uint32_t compression, infoSize;
        std::vector<std::uint32_t> masksInFile;   // empty: none written
        std::array<std::uint32_t, 3> masks;       // the ones that apply
        int lines;
        std::int16_t layout;
        int chunks;
        int tableEntries;
    };
    const Case cases[] = {
        {"16 bits, default 5-5-5, odd width", 16, 37, 20, 0, 40, {}, {0x7c00, 0x03e0, 0x001f}, 400, LAYOUT_NORMAL, 0, 0},
        {"16 bits, 5-6-5 behind the header, a colour table after", 16, 30, 9, 3, 40, {0xf800, 0x07e0, 0x001f},
         {0xf800, 0x07e0, 0x001f}, 400, LAYOUT_CENTRE, 0, 256},
        {"16 bits, 2-3-1 in a 124-byte header", 16, 33, 17, 3, 124, {0x0030, 0x000e, 0x0001},
         {0x0030, 0x000e, 0x0001}, 400, LAYOUT_TILE, 0, 0},
        {"16 bits, 640x480 over one chunk", 16, 640, 480, 0, 40, {}, {0x7c00, 0x03e0, 0x001f}, 480, LAYOUT_NORMAL, 1, 0},
        {"32 bits, default 8-8-8", 32, 25, 12, 0, 40, {}, {0xff0000, 0x00ff00, 0x0000ff}, 400, LAYOUT_NORMAL, 0, 0},
        {"32 bits, channels in another order, 52-byte header", 32, 19, 8, 3, 52, {0x0000ff00, 0xff000000, 0x000000ff},
         {0x0000ff00, 0xff000000, 0x000000ff}, 400, LAYOUT_NORMAL, 0, 0},
        {"32 bits, 10-10-10 with alpha bits, alpha-bitfields", 32, 23, 11, 6, 40,
         {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000}, {0x3ff00000, 0x000ffc00, 0x000003ff}, 400, LAYOUT_CENTRE, 0, 0},
        {"32 bits, an 18-bit channel", 32, 16, 6, 3, 124, {0xfe000000, 0x01ffff80, 0x0000007f},
         {0xfe000000, 0x01ffff80, 0x0000007f}, 400, LAYOUT_NORMAL, 0, 0},
        {"32 bits, 320x240 over one chunk, tiles", 32, 320, 240, 0, 40, {}, {0xff0000, 0x00ff00, 0x0000ff}, 480,
         LAYOUT_TILE, 1, 0},
    };
    unsigned seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(seed++);
        std::vector<std::uint32_t> values(static_cast<std::size_t>(c.width) * c.height);
        for (auto& v : values) v = static_cast<std::uint32_t>(random()) & (c.bitCount == 16 ? 0xffffu : 0xffffffffu);
        auto value = [&](int x, int y) { return values[static_cast<std::size_t>(y) * c.width + x]; };
        BmpLayout bmp;
        bmp.width = c.width;
        bmp.height = c.height;
        bmp.bitCount = static_cast<std::uint16_t>(c.bitCount);
        bmp.compression = c.compression;
        bmp.infoSize = c.infoSize;
        bmp.clrUsed = static_cast<std::uint32_t>(c.tableEntries);
        bmp.palette = greyTable(c.tableEntries);
        bmp.pixels = fixture::pixelsWide(c.width, c.height, c.bitCount, value);
        const Bytes file = c.masksInFile.empty() ? fixture::buildBmp(bmp) : fixture::buildMaskedBmp(bmp, c.masksInFile);
        ASSERT_EQ(show(file, switchesFor(c.layout, c.lines), c.chunks), 0);
        IndexOf index = [&](int x, int y) { return greyOf(value(x, y), c.masks); };
        EXPECT_EQ(firstDifference(screen(), modelScreen(c.width, c.height, false, c.lines, c.layout, index)), "");
        ASSERT_EQ(host.palettes.size(), 1u);
        EXPECT_EQ(grb(host.palettes[0][200]), (std::array<int, 3>{200, 200, 200})) << "the grey palette";
    }
}

TEST_F(ViewerFormatsTest, DeepPixelsCutByTheEndOfTheFileAreNotDrawnAndLHalvesTheGrey) {
    struct Case {
        int bitCount;
        std::size_t keep;   // pixel bytes the file has
        int drawn;          // pixels of the bottom row that show
    };
    for (Case c : {Case{16, 7, 3}, Case{16, 6, 3}, Case{32, 11, 2}, Case{32, 12, 3}}) {
        SCOPED_TRACE(std::to_string(c.bitCount) + " bits, " + std::to_string(c.keep) + " bytes");
        BmpLayout bmp;
        bmp.width = 4;
        bmp.height = 2;
        bmp.bitCount = static_cast<std::uint16_t>(c.bitCount);
        bmp.pixels = fixture::pixelsWide(4, 2, c.bitCount, [](int, int) { return 0xffffffffu; });
        bmp.pixels.resize(c.keep);
        ASSERT_EQ(show(fixture::buildBmp(bmp), {"/L"}), 0);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(screen()[LINE + x], x < c.drawn ? 255 : 0) << "x " << x;
        EXPECT_EQ(grb(host.palettes[0][255]), (std::array<int, 3>{127, 127, 127}));
    }
}

// --- OS/2 headers --------------------------------------------------------

TEST_F(ViewerFormatsTest, Os2HeadersShowTheirPicturesInTheirColours) {
    IndexOf index = [](int x, int y) { return (x * 3 + y * 5) & 15; };
    std::vector<BmpColour> table = greyTable(16);
    struct Case {
        const char* what;
        Bytes file;
        int width, height, mask;
    };
    BmpLayout short16;
    short16.infoSize = 16;
    short16.width = 27;
    short16.height = 13;
    short16.bitCount = 4;
    short16.palette = table;
    short16.pixels = storedRows(4, 27, 13, false, index);
    BmpLayout full64 = rlePicture(8, 27, 13, fixture::rleRows(27, 13, 8, index));
    full64.infoSize = 64;
    full64.palette = table;
    full64.clrUsed = 16;
    std::vector<BmpColour> shortTable(table.begin(), table.begin() + 12);   // entries 12..15 unused
    const Case cases[] = {
        {"12-byte header, 8 bits", fixture::buildCoreBmp(27, 13, 8, greyTable(256), storedRows(8, 27, 13, false, index)),
         27, 13, 15},
        {"12-byte header, a table shorter than the depth's",
         fixture::buildCoreBmp(27, 13, 4, shortTable, storedRows(4, 27, 13, false, index)), 27, 13, 15},
        {"12-byte header, 1 bit", fixture::buildCoreBmp(45, 7, 1, greyTable(2), storedRows(1, 45, 7, false, index)), 45,
         7, 1},
        {"16-byte header, 4 bits", fixture::buildShortHeaderBmp(short16), 27, 13, 15},
        {"64-byte header, RLE8", fixture::buildBmp(full64), 27, 13, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(show(c.file), 0);
        IndexOf shown = [&](int x, int y) { return index(x, y) & c.mask; };
        EXPECT_EQ(firstDifference(screen(), modelScreen(c.width, c.height, false, 400, LAYOUT_NORMAL, shown)), "");
    }
    // The 3-byte entries of the 12-byte header: blue, green, red.
    Bytes core = fixture::buildCoreBmp(2, 1, 1, {{10, 20, 30}, {40, 50, 60}}, {0x40, 0, 0, 0});
    ASSERT_EQ(show(core), 0);
    EXPECT_EQ(grb(host.palettes[0][0]), (std::array<int, 3>{20, 30, 10}));
    EXPECT_EQ(grb(host.palettes[0][1]), (std::array<int, 3>{50, 60, 40}));
    EXPECT_EQ(screen()[1], 1);
}

TEST_F(ViewerFormatsTest, ReaderTakesEachHeaderAndCompression) {
    struct Case {
        const char* what;
        Bytes file;
        std::int16_t width, height, bitsPerPixel, paletteCount;
        std::int16_t topDown, undrawn, rle;
        std::array<std::uint32_t, 3> masks;
    };
    auto layout = [](std::uint16_t bitCount, std::uint32_t compression, std::uint32_t infoSize, int entries) {
        BmpLayout bmp;
        bmp.width = 127;
        bmp.height = 64;
        bmp.bitCount = bitCount;
        bmp.compression = compression;
        bmp.infoSize = infoSize;
        bmp.clrUsed = static_cast<std::uint32_t>(entries);
        bmp.palette = greyTable(entries);
        bmp.pixels = {PIXEL_MARKER, 1, 2, 3};
        return bmp;
    };
    BmpLayout topDown = layout(8, 0, 40, 2);
    topDown.height = -64;
    BmpLayout os2Short = layout(8, 0, 16, 0);
    os2Short.palette = greyTable(256);
    const std::array<std::uint32_t, 3> none{};
    const Case cases[] = {
        {"top-down: the height as read, negative", fixture::buildBmp(topDown), 127, -64, 8, 2, 1, 0, 0, none},
        {"RLE8", fixture::buildBmp(layout(8, 1, 40, 2)), 127, 64, 8, 2, 0, 0, 1, none},
        {"RLE4 in a 64-byte OS/2 header", fixture::buildBmp(layout(4, 2, 64, 3)), 127, 64, 4, 3, 0, 0, 2, none},
        {"RLE8 code on 4 bits", fixture::buildBmp(layout(4, 1, 40, 3)), 127, 64, 4, 3, 0, 1, 0, none},
        {"Huffman 1D in a 64-byte OS/2 header", fixture::buildBmp(layout(1, 3, 64, 2)), 127, 64, 1, 2, 0, 1, 0, none},
        {"RLE24 in a 64-byte OS/2 header", fixture::buildBmp(layout(24, 4, 64, 0)), 127, 64, 24, 0, 0, 1, 0, none},
        {"JPEG", fixture::buildBmp(layout(0, 4, 124, 0)), 127, 64, 0, 0, 0, 1, 0, none},
        {"PNG", fixture::buildBmp(layout(0, 5, 124, 0)), 127, 64, 0, 0, 0, 1, 0, none},
        {"bit fields on 8 bits", fixture::buildBmp(layout(8, 3, 40, 2)), 127, 64, 8, 2, 0, 1, 0, none},
        {"16 bits: 5-5-5", fixture::buildBmp(layout(16, 0, 40, 0)), 127, 64, 16, 0, 0, 0, 0, {0x7c00, 0x03e0, 0x001f}},
        {"32 bits: 8-8-8", fixture::buildBmp(layout(32, 0, 124, 0)), 127, 64, 32, 0, 0, 0, 0,
         {0xff0000, 0x00ff00, 0x0000ff}},
        {"16 bits, masks and 5 entries behind a 40-byte header",
         fixture::buildMaskedBmp(layout(16, 3, 40, 5), {0xf800, 0x07e0, 0x001f}), 127, 64, 16, 5, 0, 0, 0,
         {0xf800, 0x07e0, 0x001f}},
        {"16 bits: mask bits past the pixel are dropped",
         fixture::buildMaskedBmp(layout(16, 3, 40, 0), {0x1f800, 0x07e0, 0x001f}), 127, 64, 16, 0, 0, 0, 0,
         {0xf800, 0x07e0, 0x001f}},
        {"32 bits, alpha-bitfields behind a 40-byte header",
         fixture::buildMaskedBmp(layout(32, 6, 40, 1), {0xff, 0xff00, 0xff0000, 0xff000000}), 127, 64, 32, 1, 0, 0, 0,
         {0xff, 0xff00, 0xff0000}},
        {"32 bits, masks in a 56-byte header", fixture::buildMaskedBmp(layout(32, 3, 56, 2), {1, 2, 4, 8}), 127, 64, 32,
         2, 0, 0, 0, {1, 2, 4}},
        {"12-byte header", fixture::buildCoreBmp(127, 64, 8, greyTable(256), {PIXEL_MARKER}), 127, 64, 8, 256, 0, 0, 0,
         none},
        {"12-byte header, 40000 rows", fixture::buildCoreBmp(300, 40000, 24, {}, {PIXEL_MARKER}), 300, -25536, 24, 0, 0,
         0, 0, none},
        {"12-byte header, a 5-entry table", fixture::buildCoreBmp(127, 64, 8, greyTable(5), {PIXEL_MARKER}), 127, 64, 8,
         5, 0, 0, 0, none},
        {"16-byte header: its table behind it", fixture::buildShortHeaderBmp(os2Short), 127, 64, 8, 256, 0, 0, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        releaseViewer();
        viewer.paletteDivisor = 1;
        machine().reset();
        fixture::writeFile("PIC.BMP", c.file);
        viewer.fileName = static_cast<char*>(std::malloc(16));
        viewer.fileNameBytes = 16;
        std::strcpy(viewer.fileName, "PIC.BMP");
        ASSERT_EQ(openBitmapFile(viewer.fileName), 0);
        ASSERT_EQ(checkBitmapSignature(), 0);
        readBitmapHeader();
        EXPECT_EQ(streamGetc(viewer.bitmapFile), PIXEL_MARKER) << "where the pixel data starts";
        EXPECT_EQ(viewer.imageWidth, c.width);
        EXPECT_EQ(viewer.imageHeight, c.height);
        EXPECT_EQ(viewer.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(viewer.paletteCount, c.paletteCount);
        EXPECT_EQ(viewer.topDown, c.topDown);
        EXPECT_EQ(viewer.formatUndrawn, c.undrawn);
        EXPECT_EQ(viewer.rleEncoding, c.rle);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(viewer.channelMasks[i], c.masks[i]) << "mask " << i;
        if (c.paletteCount > 1) {
            // Entry 1 of greyTable: programmed green, red, blue.
            const BmpColour e = greyTable(c.paletteCount)[1];
            EXPECT_EQ(machine().palette.entries[1].green, e.green);
            EXPECT_EQ(machine().palette.entries[1].red, e.red);
            EXPECT_EQ(machine().palette.entries[1].blue, e.blue);
        }
        streamClose(viewer.bitmapFile);
        viewer.bitmapFile = nullptr;
    }
}

// --- formats that are not drawn --------------------------------------------

TEST_F(ViewerFormatsTest, FormatsThatAreNotDrawnLeaveTheScreenBlankAndTheFileIsReadOut) {
    struct Case {
        const char* what;
        std::uint16_t bitCount;
        std::uint32_t compression, infoSize;
    };
    const Case cases[] = {
        {"JPEG inside", 0, 4, 124},           {"PNG inside", 0, 5, 124},     {"Huffman 1D", 1, 3, 64},
        {"RLE24", 24, 4, 64},                 {"2 bits", 2, 0, 40},          {"64 bits", 64, 0, 40},
        {"RLE4 code on 8 bits", 8, 2, 40},    {"bit fields on 24 bits", 24, 3, 40},
        {"an unknown compression", 8, 9, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout bmp;
        bmp.width = 127;
        bmp.height = 64;
        bmp.bitCount = c.bitCount;
        bmp.compression = c.compression;
        bmp.infoSize = c.infoSize;
        bmp.pixels.assign(70000, 0x37);   // more than the one chunk holds
        const Bytes file = fixture::buildBmp(bmp);
        ASSERT_EQ(show(file, {}, 1), 0);
        EXPECT_EQ(firstDifference(screen(), Bytes(pc98::kVideoBytes, 0)), "");
        EXPECT_EQ(bytesRead(), file.size()) << "the cycles run to the end of the file";
        ASSERT_EQ(show(file, {"/I"}, 1), 0);
        EXPECT_NE(host.transcript.find(fixture::shiftJis("サイズ      :127*64")), std::string::npos);
        EXPECT_NE(host.transcript.find(fixture::shiftJis("カラーモード:" + std::to_string(c.bitCount) + "ﾋﾞｯﾄ")),
                  std::string::npos);
    }
}

}  // namespace
