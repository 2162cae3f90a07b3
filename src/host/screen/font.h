#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/screen/charset.h"

namespace host {

// One bitmap of GNU Unifont: 8 x 16 (half-width) or 16 x 16 (full-width).
struct Glyph {
    int width = 8;
    std::array<std::uint16_t, 16> rows{};  // bit 15 is the leftmost pixel
    bool set(int x, int y) const { return (rows[y] >> (15 - x)) & 1; }
};

// Where unifont_jp.hex is looked for unless told otherwise (the build's PIXVU_FONT_DIR).
std::filesystem::path defaultFontDirectory();

// The glyphs of GNU Unifont's Japanese build (unifont_jp.hex), read lazily:
// nothing is opened before the first load(). Each glyph asked for is sought
// by bisection of the file, which Unifont sorts by character; the first
// character not found so makes the one scan of the whole file, which keeps
// the glyphs asked for and an index of where every other one stands, so
// that later loads read only the lines they need.
class Font {
public:
    static constexpr const char* kFileName = "unifont_jp.hex";

    // Warnings (a missing font) go to `warnings`, one line, once; nullptr keeps quiet.
    explicit Font(std::filesystem::path directory, std::FILE* warnings = stderr);

    // The Unicode character a text cell's code shows, 0 for none: JIS X 0208
    // codes (either half of a full-width character), ASCII and half-width
    // katakana (A1h-DFh).
    char32_t cellCharacter(std::uint16_t code);

    void load(const std::vector<char32_t>& characters);  // caches those not cached yet
    const Glyph* glyph(char32_t character) const;       // nullptr: not loaded or not in the font

    bool unavailable() const { return unavailable_; }
    bool opened() const { return file_ != nullptr; }
    bool scanned() const { return scanned_; }
    std::size_t cachedGlyphs() const { return glyphs_.size(); }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct IndexEntry {
        char32_t character;
        std::uint32_t offset;  // start of its line; half the size of a long, over some 60000 lines
    };

    bool open();
    // The character's glyph by bisection of a file sorted by character;
    // false when not found so.
    bool seek(char32_t character);
    void scan(const std::vector<char32_t>& wanted);  // sorted
    void readAt(long offset);

    std::filesystem::path path_;
    std::FILE* warnings_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    long fileBytes_ = -1;  // known from the first seek on
    bool unavailable_ = false;
    bool scanned_ = false;
    std::vector<IndexEntry> index_;  // sorted by character
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::unordered_set<char32_t> absent_;  // asked for, not in the font
    std::unordered_map<std::uint16_t, char32_t> cellCharacters_;
    Iconv toUtf32_{"UTF-32LE", "CP932"};
};

}  // namespace host
