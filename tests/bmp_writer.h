#pragma once
// Test fixtures: BMP files built byte by byte, each free to carry the one
// odd field a test is about, and a scratch directory to put them in.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fixture {

// Bytes from a fixed seed: the same on every run and library.
inline std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// One colour-table entry as the file stores it.
struct BmpColour {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

struct BmpLayout {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;             // biSizeImage
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
    std::uint32_t infoSize = 40;             // biSize; the 40-byte fields are always written,
                                             // bytes past them as zeros
    std::vector<BmpColour> palette;          // written right after the info header
    std::vector<std::uint8_t> gap;           // written between the palette and the pixels
    std::vector<std::uint8_t> pixels;        // rows bottom-up, pad bytes included
    std::optional<std::uint32_t> offBits;    // bfOffBits; by default where the pixels start
    std::optional<std::uint32_t> fileSize;   // bfSize; by default the file's length
    std::array<std::uint8_t, 2> signature{{'B', 'M'}};
};

// Bytes per stored row: whole 32-bit words.
inline std::size_t bmpRowBytes(std::int32_t width, int bitCount) {
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

inline void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::vector<std::uint8_t> buildBmp(const BmpLayout& bmp) {
    const std::size_t infoBytes = bmp.infoSize < 40 ? 40 : bmp.infoSize;
    const std::size_t pixelStart = 14 + infoBytes + 4 * bmp.palette.size() + bmp.gap.size();
    const std::size_t total = pixelStart + bmp.pixels.size();

    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back(bmp.signature[0]);
    out.push_back(bmp.signature[1]);
    putLe(out, bmp.fileSize.value_or(static_cast<std::uint32_t>(total)), 4);
    putLe(out, 0, 4);  // reserved words
    putLe(out, bmp.offBits.value_or(static_cast<std::uint32_t>(pixelStart)), 4);
    putLe(out, bmp.infoSize, 4);
    putLe(out, static_cast<std::uint32_t>(bmp.width), 4);
    putLe(out, static_cast<std::uint32_t>(bmp.height), 4);
    putLe(out, bmp.planes, 2);
    putLe(out, bmp.bitCount, 2);
    putLe(out, bmp.compression, 4);
    putLe(out, bmp.sizeImage, 4);
    putLe(out, 2835, 4);        // 72 dpi
    putLe(out, 2835, 4);
    putLe(out, bmp.clrUsed, 4);
    putLe(out, bmp.clrImportant, 4);
    out.resize(14 + infoBytes, 0);
    for (const BmpColour& c : bmp.palette) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(c.reserved);
    }
    out.insert(out.end(), bmp.gap.begin(), bmp.gap.end());
    out.insert(out.end(), bmp.pixels.begin(), bmp.pixels.end());
    return out;
}

// Pixel rows of an 8-bit picture, bottom-up, from colour(x, y) with y
// counted from the picture's top; pad bytes get `pad`.
template <typename ColourOf>
std::vector<std::uint8_t> pixels8(std::int32_t width, std::int32_t height, ColourOf colour,
                                  std::uint8_t pad = 0) {
    const std::size_t row = bmpRowBytes(width, 8);
    std::vector<std::uint8_t> out(row * height, pad);
    for (std::int32_t stored = 0; stored < height; ++stored) {
        const std::int32_t y = height - 1 - stored;
        for (std::int32_t x = 0; x < width; ++x)
            out[stored * row + x] = static_cast<std::uint8_t>(colour(x, y));
    }
    return out;
}

// The program's texts are Shift-JIS; tests spell them in UTF-8.
inline std::string shiftJis(const std::string& utf8) {
    iconv_t convert = iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) std::abort();
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    if (iconv(convert, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) std::abort();
    iconv_close(convert);
    out.resize(out.size() - toLeft);
    return out;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void writeBmp(const std::string& path, const BmpLayout& bmp) { writeFile(path, buildBmp(bmp)); }

// A fresh directory under the system's temporary directory, made the current
// directory for the test's lifetime and removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixvu-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) std::abort();
        path_ = buffer.data();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

// Pixel rows of a 16- or 32-bit picture, bottom-up, from value(x, y) with
// y counted from the picture's top, each pixel little-endian.
template <typename ValueOf>
std::vector<std::uint8_t> pixelsWide(std::int32_t width, std::int32_t height, int bitCount, ValueOf value) {
    const std::size_t row = bmpRowBytes(width, bitCount);
    const int bytes = bitCount / 8;
    std::vector<std::uint8_t> out(row * height, 0);
    for (std::int32_t stored = 0; stored < height; ++stored) {
        const std::int32_t y = height - 1 - stored;
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint64_t v = value(x, y);
            for (int k = 0; k < bytes; ++k) out[stored * row + x * bytes + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return out;
}

// A BITFIELDS file: the colour masks (red, green, blue, and alpha when
// given) inside an info header of 52 bytes or more, or else straight after
// the 40-byte header, ahead of the colour table.
inline std::vector<std::uint8_t> buildMaskedBmp(const BmpLayout& bmp, const std::vector<std::uint32_t>& masks) {
    std::vector<std::uint8_t> out = buildBmp(bmp);
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t m : masks) putLe(bytes, m, 4);
    if (bmp.infoSize >= 52) {
        for (std::size_t i = 0; i < bytes.size(); ++i) out[54 + i] = bytes[i];
        return out;
    }
    out.insert(out.begin() + 54, bytes.begin(), bytes.end());
    auto patch = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    if (!bmp.fileSize) patch(2, static_cast<std::uint32_t>(out.size()));
    if (!bmp.offBits) patch(10, static_cast<std::uint32_t>(out.size() - bmp.pixels.size()));
    return out;
}

// An OS/2 1.x file: a 12-byte header with 16-bit width and height, and
// colour-table entries of 3 bytes (blue, green, red).
inline std::vector<std::uint8_t> buildCoreBmp(std::uint16_t width, std::uint16_t height, std::uint16_t bitCount,
                                              const std::vector<BmpColour>& palette,
                                              const std::vector<std::uint8_t>& pixels,
                                              std::optional<std::uint32_t> offBits = std::nullopt) {
    const std::size_t pixelStart = 14 + 12 + 3 * palette.size();
    std::vector<std::uint8_t> out{'B', 'M'};
    putLe(out, pixelStart + pixels.size(), 4);
    putLe(out, 0, 4);
    putLe(out, offBits.value_or(static_cast<std::uint32_t>(pixelStart)), 4);
    putLe(out, 12, 4);
    putLe(out, width, 2);
    putLe(out, height, 2);
    putLe(out, 1, 2);
    putLe(out, bitCount, 2);
    for (const BmpColour& c : palette) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// An OS/2 2.x file whose header holds only the first `infoSize` bytes
// (16 and up) of the 40-byte layout; the colour table follows at once.
inline std::vector<std::uint8_t> buildShortHeaderBmp(const BmpLayout& bmp) {
    std::vector<std::uint8_t> full = buildBmp(bmp);
    full.erase(full.begin() + 14 + bmp.infoSize, full.begin() + 54);
    auto patch = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) full[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    if (!bmp.fileSize) patch(2, static_cast<std::uint32_t>(full.size()));
    if (!bmp.offBits) patch(10, static_cast<std::uint32_t>(14 + bmp.infoSize + 4 * bmp.palette.size() + bmp.gap.size()));
    return full;
}

// Run-length coding of a picture given by colour(x, y), y counted from the
// top; rows bottom-up, each ended by an end-of-line code, the whole by an
// end-of-bitmap code. Equal pixels become runs, the others literal runs
// (padded to 16 bits), and one or two left over short runs.
template <typename ColourOf>
std::vector<std::uint8_t> rleRows(std::int32_t width, std::int32_t height, int bitCount, ColourOf colour) {
    std::vector<std::uint8_t> out;
    const bool four = bitCount == 4;
    for (std::int32_t stored = 0; stored < height; ++stored) {
        const std::int32_t y = height - 1 - stored;
        std::vector<std::uint8_t> row;
        for (std::int32_t x = 0; x < width; ++x) row.push_back(static_cast<std::uint8_t>(colour(x, y) & (four ? 0x0f : 0xff)));
        std::size_t x = 0;
        while (x < row.size()) {
            std::size_t same = 1;
            while (x + same < row.size() && same < 255 && row[x + same] == row[x]) ++same;
            if (same >= 3 || row.size() - x < 3) {
                std::size_t n = same >= 3 ? same : row.size() - x < 2 ? 1 : (row[x + 1] == row[x] ? 2 : 1);
                out.push_back(static_cast<std::uint8_t>(n));
                out.push_back(four ? static_cast<std::uint8_t>(row[x] << 4 | row[x]) : row[x]);
                x += n;
                continue;
            }
            // Literal: up to the next run of three, at least 3, at most 255.
            std::size_t n = 0;
            while (x + n < row.size() && n < 255) {
                if (n >= 3 && x + n + 2 < row.size() && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
                ++n;
            }
            if (n < 3) n = 3;
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(n));
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < n; ++bytes) {
                if (four) {
                    std::uint8_t hi = row[x + i++];
                    std::uint8_t lo = i < n ? row[x + i++] : 0;
                    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
                } else {
                    out.push_back(row[x + i++]);
                }
            }
            if (bytes & 1) out.push_back(0);
            x += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

}  // namespace fixture
