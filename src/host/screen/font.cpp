#include "host/screen/font.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/sanitise.h"
#include "text/cp932.h"
#include "text/shift_jis.h"
#include "machine/text_screen.h"

namespace host {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool readWhole(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& whyNot) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        whyNot = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > 16 * 1024 * 1024) break;  // no font is this large
    }
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) whyNot = path + ": cannot be read";
    return !failed;
}

// The FONTX2 form: a 17-byte header ("FONTX2", a name of 8 bytes, width,
// height, 0 single-byte or 1 double-byte), then for a single-byte font the
// 256 glyphs, for a double-byte one a count of Shift-JIS code ranges (start
// and end, inclusive, little-endian) and the glyphs of every range in turn.
// Glyph rows are whole bytes, bit 7 the leftmost pixel.
std::string takeFontx2(const std::string& path, const std::vector<std::uint8_t>& f, std::uint8_t* rom, bool& half,
                       bool& full) {
    auto tooShort = [&] { return path + ": too short for a FONTX2 font"; };
    if (f.size() < 17) return tooShort();
    const int width = f[14], height = f[15], type = f[16];
    if (type == 0) {
        if (width != 8 || height != 16) return path + ": a FONTX2 single-byte font of 8 x 16 is needed";
        if (f.size() < 17 + 256 * 16) return tooShort();
        std::memcpy(rom + FontRom::kHalfStart, f.data() + 17, 256 * 16);
        half = true;
        return {};
    }
    if (type != 1) return path + ": not a FONTX2 font of a known code set";
    if (width != 16 || height != 16) return path + ": a FONTX2 double-byte font of 16 x 16 is needed";
    if (f.size() < 18) return tooShort();
    const std::size_t ranges = f[17];
    std::size_t glyph = 18 + ranges * 4;
    if (f.size() < glyph) return tooShort();
    for (std::size_t r = 0; r < ranges; ++r) {
        const unsigned start = le16(&f[18 + r * 4]), end = le16(&f[20 + r * 4]);
        for (unsigned code = start; code <= end && code <= 0xFFFF; ++code, glyph += 32) {
            if (glyph + 32 > f.size()) return tooShort();
            const auto lead = static_cast<std::uint8_t>(code >> 8), trail = static_cast<std::uint8_t>(code & 0xFF);
            if (!text::isJisX0208Pair(lead, trail)) continue;
            const std::uint16_t jis = text::shiftJisToJis(lead, trail);
            const unsigned row = jis >> 8, cell = jis & 0xFF;
            if (row > 0x7C) continue;
            std::uint8_t* out = rom + FontRom::fullOffset(row, cell);
            for (int y = 0; y < 16; ++y) {
                out[y] = f[glyph + 2 * y];
                out[16 + y] = f[glyph + 2 * y + 1];
            }
        }
    }
    full = true;
    return {};
}

// The emulators' font sheet: a 2048 x 2048 BMP of 1 bit a pixel. Its top 16
// lines hold the 256 single-byte glyphs, one byte column each; below them,
// band n (16 lines) holds JIS cell n, and in it JIS row 20h + k stands at
// columns 16k-16k+15. Ink is the darker of the two palette colours.
std::string takeSheet(const std::string& path, const std::vector<std::uint8_t>& f, std::uint8_t* rom) {
    constexpr int kSide = 2048, kStride = kSide / 8;
    if (f.size() < 54) return path + ": too short for a BMP";
    const std::uint32_t pixels = le32(&f[10]), headerSize = le32(&f[14]);
    const auto width = static_cast<std::int32_t>(le32(&f[18])), height = static_cast<std::int32_t>(le32(&f[22]));
    const unsigned bits = le16(&f[28]), compression = le32(&f[30]);
    if (headerSize < 40 || width != kSide || (height != kSide && height != -kSide) || bits != 1 || compression != 0)
        return path + ": not a font sheet (a 2048 x 2048 BMP of 1 bit a pixel)";
    // Subtractions, not sums: offsets near 4 GiB must not wrap a 32-bit size_t.
    const std::size_t sheetBytes = std::size_t{kStride} * kSide;
    if (headerSize > f.size() - 14 || f.size() - 14 - headerSize < 8 || pixels > f.size() ||
        f.size() - pixels < sheetBytes)
        return path + ": too short for a 2048 x 2048 font sheet";
    const std::uint8_t* colours = &f[14 + headerSize];  // blue, green, red, reserved
    const int light0 = colours[0] + colours[1] + colours[2], light1 = colours[4] + colours[5] + colours[6];
    const std::uint8_t flip = light0 < light1 ? 0xFF : 0x00;  // ink where the bit says the darker colour
    auto line = [&](int top) {  // top-down, whichever way the file runs
        return &f[pixels + std::size_t{kStride} * static_cast<std::size_t>(height > 0 ? kSide - 1 - top : top)];
    };
    for (int y = 0; y < 16; ++y)
        for (unsigned code = 0; code < 256; ++code) rom[FontRom::halfOffset(code) + y] = line(y)[code] ^ flip;
    for (unsigned cell = 0x20; cell < 0x80; ++cell) {
        for (unsigned row = 0x21; row <= 0x7C; ++row) {
            std::uint8_t* out = rom + FontRom::fullOffset(row, cell);
            const std::size_t column = (row - 0x20) * 2;
            for (int y = 0; y < 16; ++y) {
                const std::uint8_t* source = line(static_cast<int>(cell) * 16 + y);
                out[y] = source[column] ^ flip;
                out[16 + y] = source[column + 1] ^ flip;
            }
        }
    }
    return {};
}

}  // namespace

std::optional<FontRom> FontRom::map(const std::filesystem::path& file, std::string& whyNot) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        whyNot = file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) != kBytes) {
        ::close(fd);
        whyNot = file.string() + ": not a font ROM of " + std::to_string(kBytes) + " bytes";
        return std::nullopt;
    }
    void* address = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) {
        whyNot = file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::shared_ptr<const void> owner(address, [](const void* a) { ::munmap(const_cast<void*>(a), kBytes); });
    return FontRom(std::move(owner), static_cast<const std::uint8_t*>(address));
}

FontRom FontRom::fromBytes(std::shared_ptr<const std::uint8_t[]> bytes) {
    const std::uint8_t* data = bytes.get();
    return FontRom(std::shared_ptr<const void>(std::move(bytes), data), data);
}

std::optional<FontRom> FontRom::read(const std::string& spec, std::string& whyNot) {
    // One file, or two FONTX2 files joined by a comma (a file of that very name first).
    std::vector<std::string> files{spec};
    std::error_code ignored;
    const std::size_t comma = spec.find(',');
    if (comma != std::string::npos && !std::filesystem::exists(spec, ignored))
        files = {spec.substr(0, comma), spec.substr(comma + 1)};

    std::shared_ptr<std::uint8_t[]> rom(new std::uint8_t[kBytes]());
    bool half = false, full = false;
    for (const std::string& path : files) {
        std::vector<std::uint8_t> f;
        if (!readWhole(path, f, whyNot)) return std::nullopt;
        const std::string_view head(reinterpret_cast<const char*>(f.data()), std::min<std::size_t>(f.size(), 6));
        std::string why;
        if (head == "FONTX2") {
            bool fileHalf = false, fileFull = false;
            why = takeFontx2(path, f, rom.get(), fileHalf, fileFull);
            if (why.empty() && ((fileHalf && half) || (fileFull && full)))
                why = path + ": a second FONTX2 font of the same code set";
            half |= fileHalf;
            full |= fileFull;
        } else if (files.size() > 1) {
            why = path + ": not a FONTX2 font (a pair of fonts is FONTX2 only)";
        } else if (head.substr(0, 2) == "BM") {
            why = takeSheet(path, f, rom.get());
        } else if (f.size() == kBytes) {
            std::memcpy(rom.get(), f.data(), kBytes);
        } else if (f.size() < kBytes) {
            why = path + ": too short for a font ROM (" + std::to_string(f.size()) + " of " + std::to_string(kBytes) +
                  " bytes), and not a FONTX2 font or a font sheet";
        } else {
            why = path + ": not a font of a known form (a FONT.ROM dump, a 2048 x 2048 font sheet or FONTX2)";
        }
        if (!why.empty()) {
            whyNot = why;
            return std::nullopt;
        }
    }
    return fromBytes(std::move(rom));
}

std::filesystem::path defaultFontRom() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path beside = self.parent_path() / PIXVU_FONT_ROM_NAME;
        if (std::filesystem::exists(beside, error)) return beside;
    }
    return PIXVU_FONT_ROM_INSTALLED;
}

Font::Font(std::filesystem::path file, std::FILE* warnings) : path_(std::move(file)), warnings_(warnings) {}

Font::Font(FontRom rom) : rom_(std::move(rom)) {}

bool Font::open() {
    if (rom_) return true;
    if (unavailable_) return false;
    if (path_.empty()) path_ = defaultFontRom();
    std::string whyNot;
    rom_ = FontRom::map(path_, whyNot);
    if (rom_) return true;
    unavailable_ = true;
    if (warnings_) {
        std::fprintf(warnings_, "pixvu: warning: no font (%s); the text screen is not drawn\n", sanitiseUtf8(whyNot).c_str());
        std::fflush(warnings_);
    }
    return false;
}

const std::uint8_t* Font::cellGlyph(std::uint16_t code) {
    if (!open()) return nullptr;
    if (code <= 0xFF) return rom_->half(static_cast<std::uint8_t>(code));
    return rom_->full(code, pc98::TextScreen::isRightHalf(code));
}

char32_t Font::cellCharacter(std::uint16_t code) {
    if (code >= 0x20 && code < 0x7F) return code;  // CP932's ASCII half is ASCII
    auto known = cellCharacters_.find(code);
    if (known != cellCharacters_.end()) return known->second;

    unsigned char shiftJis[2] = {};
    std::size_t length = 0;
    if (code >= 0xA1 && code <= 0xDF) {
        shiftJis[length++] = static_cast<unsigned char>(code);  // half-width katakana
    } else if (code > 0xFF) {
        // The right half carries the same JIS code with bit 7 of its low byte set.
        auto jis = static_cast<std::uint16_t>(pc98::TextScreen::isRightHalf(code) ? code & ~0x80 : code);
        std::uint16_t pair = text::jisToShiftJis(jis);
        if (pair) {
            shiftJis[length++] = static_cast<unsigned char>(pair >> 8);
            shiftJis[length++] = static_cast<unsigned char>(pair & 0xFF);
        }
    }
    char32_t character = 0;
    if (length && text::cp932::decode(shiftJis, length, character) != static_cast<int>(length)) character = 0;
    cellCharacters_.emplace(code, character);
    return character;
}

}  // namespace host
