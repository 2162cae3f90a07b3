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
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fixture {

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
    putLe(out, 0, 4);           // biSizeImage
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

}  // namespace fixture
