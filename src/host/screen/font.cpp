#include "host/screen/font.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "machine/text_screen.h"

namespace host {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The character of a "XXXX:..." line (one to six hex digits), or nullopt for
// a line of another form. One pass: the scan asks this of every line.
std::optional<char32_t> lineCharacter(std::string_view line, std::size_t* colon) {
    char32_t value = 0;
    for (std::size_t i = 0; i < line.size() && i <= 6; ++i) {
        if (line[i] == ':') {
            if (i == 0) return std::nullopt;
            *colon = i;
            return value;
        }
        int d = hexDigit(line[i]);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(d);
    }
    return std::nullopt;
}

// 32 hex digits: 16 rows of 8 pixels; 64 digits: 16 rows of 16.
std::optional<Glyph> parseBitmap(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.remove_suffix(1);
    if (hex.size() != 32 && hex.size() != 64) return std::nullopt;
    Glyph glyph;
    glyph.width = hex.size() == 32 ? 8 : 16;
    std::size_t digitsPerRow = glyph.width / 4;
    for (int y = 0; y < 16; ++y) {
        unsigned row = 0;
        for (std::size_t i = 0; i < digitsPerRow; ++i) {
            int d = hexDigit(hex[y * digitsPerRow + i]);
            if (d < 0) return std::nullopt;
            row = row * 16 + static_cast<unsigned>(d);
        }
        glyph.rows[y] = static_cast<std::uint16_t>(glyph.width == 8 ? row << 8 : row);
    }
    return glyph;
}

// One line of the file, whatever its length; false at the end of the file.
bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    char buffer[160];
    while (std::fgets(buffer, sizeof buffer, file)) {
        line += buffer;
        if (line.back() == '\n') return true;
    }
    return !line.empty();
}

}  // namespace

std::filesystem::path defaultFontDirectory() { return PIXVU_FONT_DIR; }

Font::Font(std::filesystem::path directory, std::FILE* warnings)
    : path_(std::move(directory) / kFileName), warnings_(warnings) {}

char32_t Font::cellCharacter(std::uint16_t code) {
    if (code >= 0x20 && code < 0x7F) return code;  // CP932's ASCII half is ASCII
    auto known = cellCharacters_.find(code);
    if (known != cellCharacters_.end()) return known->second;

    std::string shiftJis;
    if (code >= 0xA1 && code <= 0xDF) {
        shiftJis = static_cast<char>(code);  // half-width katakana
    } else if (code > 0xFF) {
        // The right half carries the same JIS code with bit 7 of its low byte set.
        auto jis = static_cast<std::uint16_t>(pc98::TextScreen::isRightHalf(code) ? code & ~0x80 : code);
        std::uint16_t pair = jisToShiftJis(jis);
        if (pair) shiftJis = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    }
    char32_t character = 0;
    if (!shiftJis.empty()) {
        std::optional<std::string> utf32 = toUtf32_.convert(shiftJis);
        if (utf32 && utf32->size() == 4) {
            for (int i = 3; i >= 0; --i) character = character << 8 | static_cast<std::uint8_t>((*utf32)[i]);
        }
    }
    cellCharacters_.emplace(code, character);
    return character;
}

void Font::load(const std::vector<char32_t>& characters) {
    if (unavailable_) return;
    // Sorted: the scan looks up every line of the file in it.
    std::vector<char32_t> wanted;
    for (char32_t c : characters) {
        if (c != 0 && !glyphs_.count(c) && !absent_.count(c)) wanted.push_back(c);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty()) return;
    if (!scanned_) {
        if (!file_ && !open()) return;
        // Unifont's files are sorted by character: each glyph is sought by
        // bisection, in a few small reads. What that does not find (not in
        // the font, or a file in another order) takes the one full scan.
        std::vector<char32_t> missed;
        for (char32_t c : wanted)
            if (!seek(c)) missed.push_back(c);
        if (missed.empty()) return;
        std::rewind(file_.get());
        scan(missed);
        scanned_ = true;
        wanted = std::move(missed);
    } else {
        for (char32_t c : wanted) {
            auto at = std::lower_bound(index_.begin(), index_.end(), c,
                                       [](const IndexEntry& e, char32_t v) { return e.character < v; });
            if (at != index_.end() && at->character == c) readAt(at->offset);
        }
    }
    for (char32_t c : wanted) {
        if (!glyphs_.count(c)) absent_.insert(c);
    }
}

const Glyph* Font::glyph(char32_t character) const {
    auto at = glyphs_.find(character);
    return at == glyphs_.end() ? nullptr : &at->second;
}

bool Font::open() {
    file_.reset(std::fopen(path_.c_str(), "rb"));
    if (file_) return true;
    unavailable_ = true;
    if (warnings_) {
        std::fprintf(warnings_, "pixvu: warning: no font at %s; the text screen is not drawn\n", path_.c_str());
        std::fflush(warnings_);
    }
    return false;
}

bool Font::seek(char32_t character) {
    constexpr long kProbeBytes = 512;     // holds the rest of a line and the next one whole
    constexpr long kLastBytes = 4096;     // what is left to read line by line
    const int fd = fileno(file_.get());
    if (fileBytes_ < 0) {
        struct stat info {};
        if (fstat(fd, &info) != 0) return false;
        fileBytes_ = info.st_size;
    }
    // `from` is a line start; the character's line, if the file has it,
    // starts before `to`.
    long from = 0, to = fileBytes_;
    std::string block;
    auto readBlock = [&](long at, long bytes) {
        block.resize(static_cast<std::size_t>(bytes));
        ssize_t got = pread(fd, block.data(), block.size(), at);
        block.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return !block.empty();
    };
    while (to - from > kLastBytes) {
        const long middle = from + (to - from) / 2;
        if (!readBlock(middle, kProbeBytes)) return false;
        std::size_t newline = block.find('\n');
        if (newline == block.npos) return false;
        const long next = middle + static_cast<long>(newline) + 1;
        if (next >= to) {
            to = middle + 1;
            continue;
        }
        std::size_t colon = 0;
        std::optional<char32_t> found = lineCharacter(std::string_view(block).substr(newline + 1), &colon);
        if (!found) return false;
        if (*found < character) from = next;
        else if (*found > character) to = next;
        else from = to = next;
    }
    if (!readBlock(from, to - from + kProbeBytes)) return false;
    std::string_view lines(block);
    for (std::size_t at = 0; at < lines.size() && from + static_cast<long>(at) <= to;) {
        std::size_t end = lines.find('\n', at);
        std::string_view line = lines.substr(at, end == lines.npos ? lines.npos : end + 1 - at);
        if (end == lines.npos && from + static_cast<long>(lines.size()) < fileBytes_) return false;  // cut off
        std::size_t colon = 0;
        if (std::optional<char32_t> found = lineCharacter(line, &colon)) {
            if (*found > character) return false;
            if (*found == character) {
                std::optional<Glyph> glyph = parseBitmap(line.substr(colon + 1));
                if (!glyph) return false;
                glyphs_.emplace(character, *glyph);
                return true;
            }
        }
        if (end == lines.npos) break;
        at = end + 1;
    }
    return false;
}

// One pass over the file in large blocks, its offsets counted here: asking
// the stream where each of its tens of thousands of lines starts costs a
// system call apiece.
void Font::scan(const std::vector<char32_t>& wanted) {
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::vector<char> block(kBlockBytes);
    std::string cut;  // the start of a line that the block's end cut off
    long lineStart = std::ftell(file_.get());
    auto take = [&](std::string_view line) {
        std::size_t colon = 0;
        std::optional<char32_t> character = lineCharacter(line, &colon);
        if (character && lineStart <= static_cast<long>(UINT32_MAX)) {  // a font of gigabytes is no font
            index_.push_back({*character, static_cast<std::uint32_t>(lineStart)});
            if (std::binary_search(wanted.begin(), wanted.end(), *character)) {
                if (std::optional<Glyph> glyph = parseBitmap(line.substr(colon + 1)))
                    glyphs_.emplace(*character, *glyph);
            }
        }
        lineStart += static_cast<long>(line.size());
    };
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file_.get())) > 0;) {
        const char* p = block.data();
        const char* end = p + got;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!newline) {
                cut.append(p, end);
                break;
            }
            if (cut.empty()) {
                take(std::string_view(p, static_cast<std::size_t>(newline + 1 - p)));
            } else {
                cut.append(p, newline + 1);
                take(cut);
                cut.clear();
            }
            p = newline + 1;
        }
    }
    if (!cut.empty()) take(cut);  // a last line without its newline
    auto byCharacter = [](const IndexEntry& a, const IndexEntry& b) { return a.character < b.character; };
    if (!std::is_sorted(index_.begin(), index_.end(), byCharacter))
        std::stable_sort(index_.begin(), index_.end(), byCharacter);
}

void Font::readAt(long offset) {
    std::string line;
    if (std::fseek(file_.get(), offset, SEEK_SET) != 0 || !readLine(file_.get(), line)) return;
    std::size_t colon = 0;
    std::optional<char32_t> character = lineCharacter(line, &colon);
    if (!character) return;
    if (std::optional<Glyph> glyph = parseBitmap(std::string_view(line).substr(colon + 1)))
        glyphs_.emplace(*character, *glyph);
}

}  // namespace host
