#include "host/base/sanitise.h"

#include "text/cp932.h"
#include "text/utf8.h"

namespace host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string sanitiseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const int length = text::decodeUtf8(bytes + at, text.size() - at, c);
        if (length <= 0) {  // one byte that starts no character, or a character cut short
            out += kReplacement;
            ++at;
            continue;
        }
        if (isControl(c) || isBidiControl(c)) out += '?';
        else out.append(text.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return out;
}

std::string sanitiseShiftJis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const int length = text::cp932::decode(bytes + at, text.size() - at, c);
        const std::size_t taken = length > 0 ? static_cast<std::size_t>(length) : 1;
        appendCp932Character(out, bytes + at, taken, Encoding::ShiftJis);
        at += taken;
    }
    return out;
}

std::string sanitise(std::string_view text, Encoding encoding) {
    return encoding == Encoding::ShiftJis ? sanitiseShiftJis(text) : sanitiseUtf8(text);
}

void appendCp932Character(std::string& out, const unsigned char* bytes, std::size_t count, Encoding encoding) {
    char32_t c = 0;
    const bool character = count > 0 && text::cp932::decode(bytes, count, c) == static_cast<int>(count) && !isControl(c);
    if (encoding == Encoding::ShiftJis) {
        if (character) out.append(reinterpret_cast<const char*>(bytes), count);
        else out += '?';
    } else if (character) {
        text::appendUtf8(out, c);
    } else {
        out += kReplacement;
    }
}

}  // namespace host
