#include "host/screen/transcript.h"

#include <utility>

#include "text/cp932.h"
#include "text/shift_jis.h"
#include "text/utf8.h"

namespace host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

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
        if (text::isTrailByte(byte)) {
            character(pair, 2);
            return;
        }
        character(pair, 1);  // a lead byte without its trail byte; the byte goes on alone
    }
    if (isControl(byte)) {
        control(byte);
    } else if (text::isLeadByte(byte)) {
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
    char32_t c = 0;
    if (text::cp932::decode(bytes, count, c) == static_cast<int>(count) && !(c >= 0x80 && c < 0xA0)) {
        text::appendUtf8(out_, c);  // C1 controls must not reach a terminal either
    } else {
        out_ += kReplacement;
    }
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
