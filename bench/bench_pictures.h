#pragma once
// The pictures every comparison runs on: drawn from fixed numbers, so the
// benchmarks and make_bench_files write the same bytes for the same picture.
// They look like photographs to an encoder (smooth shading, a little grain),
// not like noise, which no real picture is, nor like flat fills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "bmp_writer.h"

namespace bench {

struct Picture {
    int depth;
    int width;
    int height;
    const char* name;
};

// One picture per depth: the screen's 640 x 400, and 640 x 480 (/V) for
// 24 bits, the sizes people compare viewers on.
inline const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = {
        {1, 640, 400, "1BIT.BMP"}, {4, 640, 400, "4BIT.BMP"}, {8, 640, 400, "8BIT.BMP"}, {24, 640, 480, "24BIT.BMP"}};
    return all;
}

inline const Picture& pictureOfDepth(int depth) {
    for (const Picture& p : pictures())
        if (p.depth == depth) return p;
    std::abort();
}

// A small fixed-seed generator: the same grain on every build and library.
struct Grain {
    std::uint32_t state;
    explicit Grain(std::uint32_t seed) : state(seed * 2654435761u + 1) {}
    int next(int spread) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
    }
};

// Shading in 0..255 from integer arithmetic only: two crossing ramps and a
// soft diagonal band, shifted by the seed.
inline int shade(int x, int y, int width, int height, std::uint32_t seed, int channel) {
    int shift = static_cast<int>((seed * 37 + channel * 91) % 256);
    int across = x * 255 / (width > 1 ? width - 1 : 1);
    int down = y * 255 / (height > 1 ? height - 1 : 1);
    int band = (x + 2 * y + shift * 3) % 384;
    if (band > 192) band = 384 - band;
    int value = (across * (channel + 1) + down * (3 - channel) + band * 2) / 6 + shift;
    return value % 256;
}

inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Rows bottom-up as the file stores them, pads zero. `rows` limits how many
// of the bottom rows are drawn (the rest are left out of the vector).
inline std::vector<std::uint8_t> pictureRows(const Picture& p, std::uint32_t seed, int rows) {
    const std::size_t rowBytes = fixture::bmpRowBytes(p.width, p.depth);
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(rows), 0);
    Grain grain(seed);
    const int levels = p.depth == 24 ? 256 : 1 << p.depth;
    for (int stored = 0; stored < rows; ++stored) {
        const int y = p.height - 1 - stored;
        std::uint8_t* row = out.data() + rowBytes * static_cast<std::size_t>(stored);
        for (int x = 0; x < p.width; ++x) {
            if (p.depth == 24) {
                for (int c = 0; c < 3; ++c) row[3 * x + c] = clampByte(shade(x, y, p.width, p.height, seed, c) + grain.next(3));
                continue;
            }
            int level = (shade(x, y, p.width, p.height, seed, 1) + grain.next(4) + 256) % 256 * levels / 256;
            if (p.depth == 8) {
                row[x] = static_cast<std::uint8_t>(level);
            } else if (p.depth == 4) {
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? level : level << 4);
            } else {
                row[x / 8] |= static_cast<std::uint8_t>(level << (7 - x % 8));
            }
        }
    }
    return out;
}

// A warm-to-cold ramp: every entry a different colour.
inline std::vector<fixture::BmpColour> picturePalette(const Picture& p, std::uint32_t seed) {
    std::vector<fixture::BmpColour> palette;
    if (p.depth > 8) return palette;
    const int entries = 1 << p.depth;
    for (int i = 0; i < entries; ++i) {
        int t = i * 255 / (entries - 1);
        palette.push_back({clampByte(255 - t), clampByte((t * 2 + static_cast<int>(seed)) % 256), clampByte(t), 0});
    }
    return palette;
}

inline fixture::BmpLayout pictureLayout(const Picture& p, std::uint32_t seed) {
    fixture::BmpLayout bmp;
    bmp.width = p.width;
    bmp.height = p.height;
    bmp.bitCount = static_cast<std::uint16_t>(p.depth);
    bmp.palette = picturePalette(p, seed);
    bmp.pixels = pictureRows(p, seed, p.height);
    return bmp;
}

inline void writePicture(const std::string& path, const Picture& p, std::uint32_t seed) {
    fixture::writeBmp(path, pictureLayout(p, seed));
}

// The picture's file in this process's scratch folder, written on first use:
// every benchmark of one run reads the very same file.
inline const std::string& pictureFile(const Picture& p) {
    static fixture::ScratchDir directory;
    static std::map<int, std::string> files;
    auto known = files.find(p.depth);
    if (known != files.end()) return known->second;
    std::string path = directory.file(p.name);
    writePicture(path, p, 1);
    return files.emplace(p.depth, path).first->second;
}

// The natural set: 8-bit 640 x 400 pictures as a paint program or a
// quantiser leaves them, their palette in no order of colour: smooth
// gradients with a dither, flat shapes over a background, bands of small
// text-like marks, and grain. Kind by seed: 0 gradient, 1 shapes, 2 text,
// 3 grain, each a little mixed with the next.
inline fixture::BmpLayout naturalLayout(std::uint32_t seed) {
    constexpr int kWidth = 640, kHeight = 400;
    fixture::BmpLayout bmp;
    bmp.width = kWidth;
    bmp.height = kHeight;
    bmp.bitCount = 8;
    // A ramp of 256 colours, its entries shuffled: index order says nothing
    // of colour, as in a quantiser's palette.
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i) order[i] = i;
    Grain shuffle(seed * 7 + 3);
    for (int i = 255; i > 0; --i) std::swap(order[i], order[(shuffle.next(1 << 20) + (1 << 20)) % (i + 1)]);
    bmp.palette.resize(256);
    for (int level = 0; level < 256; ++level)
        bmp.palette[order[level]] = {clampByte(level), clampByte((level * 3 + static_cast<int>(seed) * 11) % 256),
                                     clampByte(255 - level), 0};
    const int kind = static_cast<int>(seed % 4);
    Grain grain(seed);
    std::vector<int> levels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int level;
            switch (kind) {
            case 0:  // a gradient, dithered
                level = (x * 200 / kWidth + y * 55 / kHeight + static_cast<int>(seed)) % 256 + grain.next(1);
                break;
            case 1: {  // flat shapes: boxes and discs
                level = 20 + static_cast<int>(seed % 50);
                for (int k = 0; k < 12; ++k) {
                    const int cx = static_cast<int>((seed * 97 + k * 131) % kWidth);
                    const int cy = static_cast<int>((seed * 53 + k * 71) % kHeight);
                    const int r = 20 + (k * 17 + static_cast<int>(seed)) % 60;
                    const bool inside = k % 2 ? (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r
                                              : std::abs(x - cx) < r && std::abs(y - cy) < r / 2;
                    if (inside) level = 60 + (k * 29 + static_cast<int>(seed)) % 190;
                }
                break;
            }
            case 2: {  // lines of marks 8 x 16, as text on a page
                // Each mark one of 96 shapes, as a font has its glyphs.
                std::uint32_t mark = static_cast<std::uint32_t>((x / 8) * 7919 + (y / 16) * 104729) + seed * 31;
                mark ^= mark >> 13;
                mark = mark * 2654435761u % 96;
                Grain shape(mark + 1);
                for (int i = 0; i < (y % 16) * 8 + x % 8; ++i) shape.next(1);
                const int gx = x % 8, gy = y % 16;
                const bool ink = gy >= 3 && gy < 13 && gx < 6 && shape.next(1) > 0;
                level = ink ? 10 + static_cast<int>(seed % 7) : 240;
                if ((y / 16) % 6 == 5) level = 240;  // a blank line between paragraphs
                break;
            }
            default:  // grain over a slow shading, as a scan
                level = (x + y) * 128 / (kWidth + kHeight) + 64 + grain.next(24);
                break;
            }
            levels[static_cast<std::size_t>(y) * kWidth + x] = level < 0 ? 0 : level > 255 ? 255 : level;
        }
    }
    bmp.pixels.assign(fixture::bmpRowBytes(kWidth, 8) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bmp.pixels[static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x] =
                static_cast<std::uint8_t>(order[levels[static_cast<std::size_t>(y) * kWidth + x]]);
    return bmp;
}

}  // namespace bench
