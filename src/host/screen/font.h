#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>


namespace host {

// The PC-98's character generator ROM, in the layout of the FONT.ROM dumps
// that PC-98 emulators read (kBytes):
//   0x00000  8 x 8 glyphs by byte (unused by the text screen)
//   0x00800  8 x 16 glyphs by byte: ASCII and half-width katakana
//   0x01800  16 x 16 glyphs by JIS row (21h-7Ch) and cell (20h-7Fh, 96 a
//            row), 32 bytes each: the left half's 16 rows, then the right's
// A glyph row is one byte, bit 7 the leftmost pixel.
class FontRom {
public:
    static constexpr std::size_t kHalfStart = 0x800;
    static constexpr std::size_t kFullStart = 0x1800;
    static constexpr std::size_t kBytes = kFullStart + 92 * 96 * 32;  // 288768

    // Where a single-byte code's glyph starts.
    static constexpr std::size_t halfOffset(unsigned code) { return kHalfStart + std::size_t{code} * 16; }
    // Where the glyph of JIS row 21h-7Ch, cell 20h-7Fh starts (its left half).
    static constexpr std::size_t fullOffset(unsigned row, unsigned cell) {
        return kFullStart + ((row - 0x21) * 96 + (cell - 0x20)) * std::size_t{32};
    }

    // The 16 rows of a single-byte code's glyph.
    const std::uint8_t* half(std::uint8_t code) const { return bytes_ + halfOffset(code); }
    // The 16 rows of one half of a JIS code's glyph (row byte high, cell byte
    // low); nullptr outside the ROM.
    const std::uint8_t* full(std::uint16_t jis, bool rightHalf) const {
        const unsigned row = jis >> 8, cell = jis & 0x7F;
        if (row < 0x21 || row > 0x7C || cell < 0x20) return nullptr;
        return bytes_ + fullOffset(row, cell) + (rightHalf ? 16 : 0);
    }

    // A file in the FONT.ROM layout, mapped (not read): only the pages of the
    // glyphs a screen shows are ever loaded. Nullopt and why when it cannot be.
    static std::optional<FontRom> map(const std::filesystem::path& file, std::string& whyNot);

    // A user's font (--font=SPEC), read and converted into the ROM's layout:
    // a FONT.ROM dump; a 2048 x 2048 1-bit BMP of the emulators' font sheet
    // (ANEX86.BMP, FREECG98.BMP); or FONTX2 files, 8 x 16 single-byte and
    // 16 x 16 double-byte, one or both, given as HALF.FNT,FULL.FNT.
    // Nullopt and one line of why when the file is too short or of no known form.
    static std::optional<FontRom> read(const std::string& spec, std::string& whyNot);

    // The ROM from these bytes, which must be kBytes long.
    static FontRom fromBytes(std::shared_ptr<const std::uint8_t[]> bytes);

private:
    FontRom(std::shared_ptr<const void> owner, const std::uint8_t* bytes) : owner_(std::move(owner)), bytes_(bytes) {}
    std::shared_ptr<const void> owner_;
    const std::uint8_t* bytes_;
};

// Where the ROM made at build time stands: beside the executable (the build
// tree), else where it is installed.
std::filesystem::path defaultFontRom();

// The font the compositor draws with: a FontRom, opened at the first glyph
// asked for (a run that shows no text opens nothing), and the Unicode
// character of a cell for the frontends that print text rather than draw it.
class Font {
public:
    // The ROM in `file`, FONT.ROM's layout (empty: defaultFontRom()). Warnings
    // (a missing font) go to `warnings`, one line, once; nullptr keeps quiet.
    explicit Font(std::filesystem::path file = {}, std::FILE* warnings = stderr);
    explicit Font(FontRom rom);  // one already read (--font)

    // The 16 rows of the glyph a text cell's code shows in its cell: the left
    // or right half of a JIS X 0208 code (right halves carry bit 7 of the low
    // byte), else the single-byte glyph of its low byte. nullptr when no
    // font could be opened.
    const std::uint8_t* cellGlyph(std::uint16_t code);

    // The Unicode character a text cell's code shows, 0 for none: JIS X 0208
    // codes (either half of a full-width character), ASCII and half-width
    // katakana (A1h-DFh).
    char32_t cellCharacter(std::uint16_t code);

    bool unavailable() const { return unavailable_; }
    bool opened() const { return rom_.has_value(); }

private:
    bool open();

    std::filesystem::path path_;
    std::FILE* warnings_ = nullptr;
    std::optional<FontRom> rom_;
    bool unavailable_ = false;
    std::unordered_map<std::uint16_t, char32_t> cellCharacters_;
};

}  // namespace host
