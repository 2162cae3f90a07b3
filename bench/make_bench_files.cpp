// The files compare.sh measures on:
//   make_bench_files pictures DIR         one picture per depth (bench_pictures.h)
//   make_bench_files batch DIR COUNT      COUNT pictures, 8-bit 640 x 400 and
//                                         24-bit 640 x 480 in turn, each its own
//   make_bench_files tall FILE WIDTH HEIGHT
//                                         a 24-bit WIDTH x HEIGHT picture whose
//                                         bottom 480 rows are drawn and the rest
//                                         left as a hole in the file, so a
//                                         gigabyte picture costs no disk
//   make_bench_files natural DIR COUNT    COUNT 8-bit 640 x 400 pictures as
//                                         drawn or quantised ones are: gradients,
//                                         shapes, text-like bands, grain
//   make_bench_files solid FILE RRGGBB    an 8-bit 640 x 400 picture of one
//                                         colour, for timing the window's
//                                         first picture by its pixels
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_pictures.h"

namespace {

int usage() {
    std::fputs("usage: make_bench_files pictures DIR | batch DIR COUNT | natural DIR COUNT | tall FILE WIDTH HEIGHT | solid FILE RRGGBB\n", stderr);
    return 2;
}

int writeTall(const std::string& path, int width, int height) {
    constexpr int kDrawnRows = 480;  // the most the screen shows
    const bench::Picture picture{24, width, height, ""};
    const std::uint64_t rowBytes = fixture::bmpRowBytes(width, 24);
    const std::uint64_t pixelStart = 14 + 40;
    const std::uint64_t total = pixelStart + rowBytes * static_cast<std::uint64_t>(height);
    if (total > 0xFFFFFFFFu) {
        std::fprintf(stderr, "make_bench_files: %d x %d does not fit a BMP's 32-bit size\n", width, height);
        return 1;
    }
    fixture::BmpLayout header;
    header.width = width;
    header.height = height;
    header.bitCount = 24;
    header.fileSize = static_cast<std::uint32_t>(total);
    const std::vector<std::uint8_t> bytes = fixture::buildBmp(header);
    const std::vector<std::uint8_t> rows = bench::pictureRows(picture, 1, height < kDrawnRows ? height : kDrawnRows);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_bench_files: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                   std::fwrite(rows.data(), 1, rows.size(), file) == rows.size() && std::fflush(file) == 0 &&
                   ftruncate(fileno(file), static_cast<off_t>(total)) == 0;
    if (std::fclose(file) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "make_bench_files: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

// Every pixel index 1, which alone of the 256 entries has the colour: a
// viewer that shows index 0 or a cleared screen shows none of it.
int writeSolid(const std::string& path, const std::string& colour) {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
    if (colour.size() != 6 || *end != '\0') return usage();
    fixture::BmpLayout bmp;
    bmp.width = 640;
    bmp.height = 400;
    bmp.bitCount = 8;
    bmp.palette.resize(256);
    bmp.palette[1] = {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
                      static_cast<std::uint8_t>(rgb >> 16 & 0xFF), 0};
    bmp.pixels.assign(fixture::bmpRowBytes(bmp.width, 8) * static_cast<std::size_t>(bmp.height), 1);
    fixture::writeBmp(path, bmp);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string what = argv[1];
    if (what == "pictures" && argc == 3) {
        for (const bench::Picture& p : bench::pictures()) bench::writePicture(std::string(argv[2]) + "/" + p.name, p, 1);
        return 0;
    }
    if (what == "batch" && argc == 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/B%03d.BMP", i);
            const bench::Picture& p = bench::pictureOfDepth(i % 2 ? 8 : 24);
            bench::writePicture(argv[2] + std::string(name), p, static_cast<std::uint32_t>(i));
        }
        return 0;
    }
    if (what == "natural" && argc == 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/N%03d.BMP", i);
            fixture::writeBmp(argv[2] + std::string(name), bench::naturalLayout(static_cast<std::uint32_t>(i)));
        }
        return 0;
    }
    if (what == "tall" && argc == 5) return writeTall(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (what == "solid" && argc == 4) return writeSolid(argv[2], argv[3]);
    return usage();
}
