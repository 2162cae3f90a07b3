// make_samples OUTDIR: writes the sample pictures that come with pixvu.
//
// Each picture is drawn for the 640 x 400 screen and shows one thing the
// viewer does: a picture in each colour depth with its own palette, a 24-bit
// one (which the viewer shows in grey), one larger than the screen and one
// small enough to tile. The scenes are in samples/, one a file; the files
// are written by the tests' BMP writer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "bmp_writer.h"
#include "samples/picture.h"

namespace {

using samples::IndexedPicture;
using samples::Rgb;
using samples::RgbPicture;

// A 40-byte info header, the colour table, then the rows bottom-up, each
// padded to whole 32-bit words. biClrUsed and biClrImportant both carry the
// palette size, since readers differ in which of the two they believe.
fixture::BmpLayout layout(int width, int height, int bitsPerPixel, std::size_t paletteSize) {
    fixture::BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;  // positive: bottom-up rows
    bmp.bitCount = static_cast<std::uint16_t>(bitsPerPixel);
    bmp.clrUsed = bmp.clrImportant = static_cast<std::uint32_t>(paletteSize);
    bmp.sizeImage = static_cast<std::uint32_t>(fixture::bmpRowBytes(width, bitsPerPixel) * height);
    return bmp;
}

std::vector<std::uint8_t> encode(const IndexedPicture& picture) {
    fixture::BmpLayout bmp = layout(picture.width, picture.height, picture.bitsPerPixel, picture.palette.size());
    for (const Rgb& c : picture.palette) bmp.palette.push_back({c.blue, c.green, c.red, 0});
    const std::size_t stride = fixture::bmpRowBytes(picture.width, picture.bitsPerPixel);
    const int perByte = 8 / picture.bitsPerPixel;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const int value = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            // Leftmost pixel in the most significant bits.
            const int shift = (perByte - 1 - x % perByte) * picture.bitsPerPixel;
            row[x / perByte] |= static_cast<std::uint8_t>(value << shift);
        }
        bmp.pixels.insert(bmp.pixels.end(), row.begin(), row.end());
    }
    return fixture::buildBmp(bmp);
}

std::vector<std::uint8_t> encode(const RgbPicture& picture) {
    fixture::BmpLayout bmp = layout(picture.width, picture.height, 24, 0);
    const std::size_t stride = fixture::bmpRowBytes(picture.width, 24);
    for (int y = picture.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
        }
        bmp.pixels.insert(bmp.pixels.end(), row.begin(), row.end());
    }
    return fixture::buildBmp(bmp);
}

struct Sample {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
};

bool writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "make_samples");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "make_samples: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    const Sample samples[] = {
        {"1BIT.BMP", [] { return encode(samples::onePlaneMoire()); }},
        {"4BIT.BMP", [] { return encode(samples::fourPlaneDusk()); }},
        {"8BIT.BMP", [] { return encode(samples::eightPlaneFractal()); }},
        {"24BIT.BMP", [] { return encode(samples::trueColourStillLife()); }},
        {"LARGE.BMP", [] { return encode(samples::largeReliefMap()); }},
        {"TILE.BMP", [] { return encode(samples::tiledWaves()); }},
    };
    for (const Sample& sample : samples) {
        const std::filesystem::path file = directory / sample.name;
        if (!writeFile(file, sample.make())) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
