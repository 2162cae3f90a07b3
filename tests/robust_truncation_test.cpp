// Truncated downloads: fixtures of 1, 4, 8 and 24 bits cut at every offset
// of their header and colour table and at a dense sample of offsets through
// the pixel data (chunk and row boundaries always among them), all the cuts
// of one fixture on one command line, longest first, so that the chunks
// still hold the longer cut's bytes. At each key wait the screen and the
// palette must be what a simple model of the remaining bytes gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "machine_host_recorder.h"
#include "robust_harness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pc98::machine;

constexpr int SCREEN_LINES = 400;
constexpr std::size_t VISIBLE_BYTES = 640 * SCREEN_LINES;

struct Rgb {
    std::uint8_t green = 0, red = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
using PaletteModel = std::array<Rgb, 256>;

// What the screen must show for a file of these bytes, as the file's own
// layout says: header fields from their offsets (bytes past the end read as
// FFh), the colour table behind the info header, the pixel data from
// bfOffBits or behind the table, rows bottom-up, only the bytes the file has.
struct ScreenModel {
    Bytes screen = Bytes(VISIBLE_BYTES, 0);
    PaletteModel palette{};

    // False when the file is no bitmap: nothing changes then.
    bool show(const Bytes& file) {
        const std::size_t size = file.size();
        auto at = [&](std::uint64_t i) -> std::uint32_t { return i < size ? file[i] : 0xff; };
        auto le = [&](std::uint64_t i, int n) {
            std::uint64_t v = 0;
            for (int k = 0; k < n; ++k) v |= std::uint64_t{at(i + k)} << (8 * k);
            return v;
        };
        if (at(0) != 'B' || at(1) != 'M') return false;

        const std::uint64_t offBits = le(10, 4);
        const std::uint64_t infoSize = le(14, 4);
        const int width = static_cast<std::int16_t>(le(18, 2));
        const int height = static_cast<std::int16_t>(le(22, 2));
        const int depth = static_cast<int>(at(28));
        std::uint64_t entries = le(46, 4);
        if (entries == 0) entries = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
        const std::uint64_t table = infoSize >= 40 ? 14 + infoSize : 54;
        for (std::uint64_t i = 0; i < entries && i < 256; ++i) {
            const std::uint64_t e = table + 4 * i;
            palette[i] = {static_cast<std::uint8_t>(at(e + 1)), static_cast<std::uint8_t>(at(e + 2)),
                          static_cast<std::uint8_t>(at(e))};
        }
        const std::uint64_t tableEnd = table + 4 * entries;
        const std::uint64_t pixelStart = offBits > tableEnd ? offBits : tableEnd;

        screen.assign(VISIBLE_BYTES, 0);
        // Reading up to the pixel data went past the end: no load cycle.
        if (pixelStart > size) return true;
        if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return true;
        if (depth == 24)
            for (int i = 0; i < 256; ++i) palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};

        const std::uint64_t have = size - pixelStart;
        const std::uint64_t row = fixture::bmpRowBytes(width > 0 ? width : 0, depth);
        const int startRow = std::min(height, SCREEN_LINES) - 1;
        for (int stored = 0; stored <= startRow; ++stored) {
            const int y = startRow - stored;
            for (int x = 0; x < width && x < 640; ++x) {
                const std::uint64_t first = stored * row + std::uint64_t(x) * depth / 8;
                const std::uint64_t last = stored * row + (std::uint64_t(x) * depth + depth - 1) / 8;
                if (last >= have) continue;  // not in the file: stays colour 0
                const std::uint8_t* p = file.data() + pixelStart + first;
                std::uint8_t colour;
                switch (depth) {
                case 1: colour = (*p >> (7 - x % 8)) & 1; break;
                case 4: colour = x % 2 ? (*p & 0x0f) : (*p >> 4); break;
                case 8: colour = *p; break;
                default: colour = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3); break;
                }
                screen[std::size_t(y) * 640 + x] = colour;
            }
        }
        return true;
    }
};

struct Fixture {
    const char* name;
    Bytes file;
    std::size_t pixelStart;
    std::size_t rowBytes;
    std::size_t farHeapBytes;
    std::size_t denseRows;  // pixel rows cut at every byte
    std::size_t stride;     // through the rest of the pixel data
};

std::vector<fixture::BmpColour> randomPalette(std::size_t count, unsigned seed) {
    Bytes b = fixture::randomBytes(count * 4, seed);
    std::vector<fixture::BmpColour> palette(count);
    for (std::size_t i = 0; i < count; ++i) palette[i] = {b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]};
    return palette;
}

Fixture makeFixture(const char* name, fixture::BmpLayout bmp, std::size_t farHeapBytes, std::size_t denseRows,
                    std::size_t stride, unsigned seed) {
    const std::size_t row = fixture::bmpRowBytes(bmp.width, bmp.bitCount);
    bmp.pixels = fixture::randomBytes(row * bmp.height, seed);
    Bytes file = fixture::buildBmp(bmp);
    return {name, file, file.size() - bmp.pixels.size(), row, farHeapBytes, denseRows, stride};
}

// Every offset up to the pixel data and through its first rows, then a
// stride through the rest, and always the ends of every pass's data, the
// row ends around them and the first row ends, two bytes either side.
std::vector<std::size_t> cutsOf(const Fixture& f, std::size_t chunkBytes) {
    std::set<std::size_t> cuts;
    const std::size_t size = f.file.size();
    for (std::size_t i = 0; i <= f.pixelStart + f.denseRows * f.rowBytes; ++i) cuts.insert(i);
    for (std::size_t i = f.pixelStart; i < size; i += f.stride) cuts.insert(i);
    auto around = [&](std::size_t at) {
        for (std::size_t d = 0; d <= 2; ++d) {
            if (at >= d) cuts.insert(at - d);
            cuts.insert(at + d);
        }
    };
    for (std::size_t pass = chunkBytes; pass < size - f.pixelStart; pass += chunkBytes) {
        around(f.pixelStart + pass);
        around(f.pixelStart + pass / f.rowBytes * f.rowBytes);
        around(f.pixelStart + (pass / f.rowBytes + 1) * f.rowBytes);
    }
    for (std::size_t r = 1; r <= 3; ++r) around(f.pixelStart + r * f.rowBytes);
    cuts.insert(size);
    std::vector<std::size_t> out;
    for (std::size_t c : cuts)
        if (c <= size) out.push_back(c);
    std::reverse(out.begin(), out.end());  // longest first
    return out;
}

std::string firstDifference(const Bytes& want) {
    const auto& got = machine().video.contents();
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i]) {
            std::ostringstream out;
            out << "pixel (" << i % 640 << ", " << i / 640 << ") is " << int(got[i]) << ", expected " << int(want[i]);
            return out.str();
        }
    }
    return "";
}

std::string paletteDifference(const PaletteModel& want) {
    const auto& got = machine().palette.entries;
    for (int i = 0; i < 256; ++i) {
        Rgb g{got[i].green, got[i].red, got[i].blue};
        if (!(g == want[i])) {
            std::ostringstream out;
            out << "palette entry " << i << " is g" << int(g.green) << " r" << int(g.red) << " b" << int(g.blue)
                << ", expected g" << int(want[i].green) << " r" << int(want[i].red) << " b" << int(want[i].blue);
            return out.str();
        }
    }
    return "";
}

// At every key wait, the screen of the file whose turn it is.
struct ScreenChecker {
    const std::vector<Bytes>* files = nullptr;
    const std::vector<std::size_t>* cuts = nullptr;
    ScreenModel model;
    std::size_t turn = 0;
    std::vector<std::string> failures;

    void check() {
        if (turn >= files->size()) {
            failures.push_back("a key wait more than there are files");
            return;
        }
        model.show((*files)[turn]);
        std::string why = firstDifference(model.screen);
        if (why.empty()) why = paletteDifference(model.palette);
        if (!why.empty() && failures.size() < 12)
            failures.push_back("cut at " + std::to_string((*cuts)[turn]) + ": " + why);
        ++turn;
    }
};

class RobustTruncationTest : public ::testing::Test {
protected:
    void TearDown() override { robust::powerDown(); }

    void sweep(const Fixture& f) {
        SCOPED_TRACE(f.name);
        fixture::ScratchDir dir;
        const std::size_t chunks = std::min<std::size_t>(f.farHeapBytes / CHUNK_ALLOC_BYTES, MAX_CHUNKS);
        const std::vector<std::size_t> cuts = cutsOf(f, chunks * IMAGE_CHUNK_BYTES);
        std::vector<Bytes> files;
        std::vector<std::string> args;
        for (std::size_t cut : cuts) {
            files.emplace_back(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(cut));
            char name[16];
            std::snprintf(name, sizeof name, "C%07zu.BMP", cut);
            fixture::writeFile(name, files.back());
            args.push_back(name);
        }

        ScreenChecker checker;
        checker.files = &files;
        checker.cuts = &cuts;
        fixture::MachineHostRecorder host;
        host.otherKey = ' ';
        host.atKeyWait = [&] { checker.check(); };
        robust::powerOn(f.farHeapBytes, false);
        machine().setHost(&host);
        const int code = robust::runViewer(args);
        machine().setHost(nullptr);

        EXPECT_EQ(checker.turn, files.size()) << "key waits";
        EXPECT_TRUE(checker.failures.empty()) << cuts.size() << " cuts; first failures:\n"
                                              << robust::joined(checker.failures);
        const std::vector<std::string> bad = robust::checkRun(code, {});
        EXPECT_TRUE(bad.empty()) << robust::joined(bad);
    }
};

TEST_F(RobustTruncationTest, OneBitCutAtEveryOffset) {
    fixture::BmpLayout bmp;
    bmp.bitCount = 1;
    bmp.width = 45;
    bmp.height = 13;
    bmp.clrUsed = 2;
    bmp.palette = randomPalette(2, 11);
    sweep(makeFixture("1 bit, 45x13", bmp, pc98::FarHeap::kDefaultBudget, 13, 1, 12));
}

TEST_F(RobustTruncationTest, FourBitWithLongHeaderAndGapCutAtEveryOffset) {
    // A 108-byte info header, the default 16 entries, and 6 bytes between the
    // table and the pixels that bfOffBits steps over.
    fixture::BmpLayout bmp;
    bmp.bitCount = 4;
    bmp.width = 29;
    bmp.height = 11;
    bmp.infoSize = 108;
    bmp.palette = randomPalette(16, 21);
    bmp.gap = {0xde, 0xad, 0xbe, 0xef, 0x55, 0xaa};
    sweep(makeFixture("4 bits, 29x11, 108-byte header", bmp, pc98::FarHeap::kDefaultBudget, 2, 3, 22));
}

TEST_F(RobustTruncationTest, EightBitWithShortTableCutDensely) {
    fixture::BmpLayout bmp;
    bmp.bitCount = 8;
    bmp.width = 37;
    bmp.height = 19;
    bmp.clrUsed = 20;
    bmp.palette = randomPalette(20, 31);
    sweep(makeFixture("8 bits, 37x19, 20 entries", bmp, pc98::FarHeap::kDefaultBudget, 1, 5, 32));
}

TEST_F(RobustTruncationTest, TwentyFourBitCutInsidePixelsAndPads) {
    fixture::BmpLayout bmp;
    bmp.bitCount = 24;
    bmp.width = 21;  // 63 bytes and a pad byte a row
    bmp.height = 9;
    sweep(makeFixture("24 bits, 21x9", bmp, pc98::FarHeap::kDefaultBudget, 2, 5, 42));
}

TEST_F(RobustTruncationTest, EightBitOverManyPassesOfOneChunk) {
    fixture::BmpLayout bmp;
    bmp.bitCount = 8;
    bmp.width = 640;
    bmp.height = 110;  // 70,400 bytes: three passes of one chunk
    bmp.clrUsed = 16;
    bmp.palette = randomPalette(16, 51);
    sweep(makeFixture("8 bits, 640x110, one chunk", bmp, robust::ONE_CHUNK_BYTES + 2048, 0, 1499, 52));
}

TEST_F(RobustTruncationTest, TwentyFourBitOverManyPassesOfOneChunk) {
    // 101 pixels are 303 bytes and a pad byte: a pixel straddles the end of
    // the first pass's 30,000 bytes.
    fixture::BmpLayout bmp;
    bmp.bitCount = 24;
    bmp.width = 101;
    bmp.height = 250;
    sweep(makeFixture("24 bits, 101x250, one chunk", bmp, robust::ONE_CHUNK_BYTES + 2048, 0, 1201, 62));
}

}  // namespace
