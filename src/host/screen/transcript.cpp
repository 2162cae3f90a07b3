#include "host/screen/transcript.h"

#include <utility>

namespace host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

// U+0080-U+009F in UTF-8: C1 controls, which must not reach a terminal either.
bool hasC1Control(std::string_view utf8) {
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        if (static_cast<std::uint8_t>(utf8[i]) == 0xC2 && static_cast<std::uint8_t>(utf8[i + 1]) < 0xA0) return true;
    }
    return false;
}

}  // namespace

Transcript::Transcript(Encoding encoding, Sink sink) : encoding_(encoding), sink_(std::move(sink)) {}

void Transcript::write(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(bytes[i]);
    if (!out_.empty()) {
        sink_(out_);
        out_.clear();
    }
}

void Transcript::finish() {
    if (lead_) {
        character(&lead_, 1);
        lead_ = 0;
    }
    carriageReturn_ = false;
    if (!out_.empty()) {
        sink_(out_);
        out_.clear();
    }
}

void Transcript::put(std::uint8_t byte) {
    if (carriageReturn_) {
        carriageReturn_ = false;
        if (byte != '\n') out_ += '\r';
    }
    if (lead_) {
        std::uint8_t pair[2] = {lead_, byte};
        lead_ = 0;
        if (isShiftJisTrail(byte)) {
            character(pair, 2);
            return;
        }
        character(pair, 1);  // a lead byte without its trail byte; the byte goes on alone
    }
    if (isControl(byte)) {
        control(byte);
    } else if (isShiftJisLead(byte)) {
        lead_ = byte;
    } else {
        character(&byte, 1);
    }
}

void Transcript::character(const std::uint8_t* bytes, std::size_t count) {
    std::string_view text(reinterpret_cast<const char*>(bytes), count);
    if (encoding_ == Encoding::ShiftJis) {
        out_ += text;
        return;
    }
    if (count == 1 && bytes[0] < 0x80) {
        out_ += text;  // CP932's ASCII half, 5Ch included, is ASCII
        return;
    }
    std::optional<std::string> utf8 = toUtf8_.convert(text);
    out_ += utf8 && !hasC1Control(*utf8) ? *utf8 : kReplacement;
}

void Transcript::control(std::uint8_t byte) {
    switch (byte) {
    case '\r': carriageReturn_ = true; return;
    case '\n':
    case '\t': out_ += static_cast<char>(byte); return;
    default:
        out_ += '^';
        out_ += static_cast<char>(byte ^ 0x40);  // ESC is "^[", DEL is "^?"
        return;
    }
}

}  // namespace host
