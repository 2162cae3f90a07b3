#include "host/screen/transcript.h"

#include <utility>

#include "host/base/sanitise.h"
#include "text/shift_jis.h"

namespace host {

namespace {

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
    appendCp932Character(out_, bytes, count, encoding_);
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
