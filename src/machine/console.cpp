#include "machine/console.h"

#include <algorithm>
#include <string_view>

#include "text/shift_jis.h"

namespace pc98 {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kLastColumn = TextScreen::kColumns - 1;
constexpr std::size_t kMaxEscape = 32;  // longer than any sequence we know: garbage
constexpr int kMaxNumber = 9999;

// The numbers of a cursor-position sequence: "", "r", "r;c", ";c"; missing
// ones are 1. False for anything else.
bool parsePosition(std::string_view body, int& row, int& column) {
    int values[2] = {1, 1};
    int index = 0;
    int value = 0;
    bool digits = false;
    for (char c : body) {
        if (c == ';') {
            if (index == 1) return false;
            if (digits) values[index] = value;
            ++index;
            value = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), kMaxNumber);
            digits = true;
        } else {
            return false;
        }
    }
    if (digits) values[index] = value;
    row = values[0];
    column = values[1];
    return true;
}

}  // namespace

void Console::write(const std::uint8_t* bytes, std::size_t count) {
    // Transcript runs are spans of the caller's bytes; only a lead byte held
    // over from the previous call goes out on its own.
    std::size_t runStart = 0;
    auto emit = [&](std::size_t end) {
        if (transcript && end > runStart) transcript(bytes + runStart, end - runStart);
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        if (escape_.empty() && b != kEsc) transcriptLineOpen_ = b != '\n';
        if (!escape_.empty()) {
            collectEscape(b);
            runStart = i + 1;
            continue;
        }
        if (leadByte_) {
            std::uint8_t lead = leadByte_;
            leadByte_ = 0;
            if (i == 0 && transcript) transcript(&lead, 1);
            if (text::isTrailByte(b)) {
                putFullWidth(text::shiftJisToJis(lead, b));
                continue;
            }
            // An unpaired lead byte shows nothing; b is taken on its own.
        }
        if (b == kEsc) {
            emit(i);
            escape_.assign(1, static_cast<char>(kEsc));
            runStart = i + 1;
        } else if (text::isLeadByte(b)) {
            leadByte_ = b;
        } else if (b < 0x20) {
            control(b);
        } else {
            putHalfWidth(b);
        }
    }
    // A lead byte still waiting at the end is the last byte of this call.
    emit(leadByte_ && count > 0 ? count - 1 : count);
}

void Console::moveCursor(int row, int column) {
    // Text placed anywhere but where the output stands starts a new line in
    // the transcript: each row of a panel, each message reads as its own.
    const int oldRow = row_;
    const int oldColumn = column_;
    const bool waiting = pendingWrap_;
    row_ = std::clamp(row, 0, std::clamp(screen_.rows, 1, TextScreen::kMaxRows) - 1);
    column_ = std::clamp(column, 0, kLastColumn);
    pendingWrap_ = false;
    if ((waiting || row_ != oldRow || column_ != oldColumn) && transcriptLineOpen_) {
        transcriptLineOpen_ = false;
        static const std::uint8_t newline = '\n';
        if (transcript) transcript(&newline, 1);
    }
}

void Console::clearScreen() {
    screen_.clear();
    home();
}

void Console::reset() {
    row_ = 0;
    column_ = 0;
    pendingWrap_ = false;
    cursorHidden_ = false;
    functionKeyLine_ = false;
    consoleLines_ = 25;
    leadByte_ = 0;
    escape_.clear();
    transcriptLineOpen_ = false;
}

int Console::lastRow() const {
    int last = std::clamp(screen_.rows, 1, TextScreen::kMaxRows) - 1;
    if (functionKeyLine_) last = std::min(last, 23);  // the key labels take row 24
    return std::min(last, consoleLines_ - 1);
}

void Console::lineFeed() {
    column_ = 0;
    pendingWrap_ = false;
    int last = lastRow();
    if (row_ < last) {
        ++row_;
        return;
    }
    for (int r = 0; r < last; ++r) {
        for (int c = 0; c < TextScreen::kColumns; ++c) screen_.at(r, c) = screen_.at(r + 1, c);
    }
    for (int c = 0; c < TextScreen::kColumns; ++c) screen_.at(last, c) = TextScreen::Cell{};
    row_ = last;
}

void Console::putHalfWidth(std::uint8_t code) {
    if (pendingWrap_) lineFeed();
    screen_.at(row_, column_) = {code, TextScreen::kWhite};
    if (column_ == kLastColumn) {
        pendingWrap_ = true;
    } else {
        ++column_;
    }
}

void Console::putFullWidth(std::uint16_t jis) {
    // Both halves must sit on one line: from column 79 the character moves down.
    if (pendingWrap_ || column_ == kLastColumn) lineFeed();
    screen_.at(row_, column_) = {jis, TextScreen::kWhite};
    screen_.at(row_, column_ + 1) = {static_cast<std::uint16_t>(jis | 0x80), TextScreen::kWhite};
    column_ += 2;
    if (column_ > kLastColumn) {
        column_ = kLastColumn;
        pendingWrap_ = true;
    }
}

void Console::control(std::uint8_t byte) {
    switch (byte) {
    case '\r':
        column_ = 0;
        pendingWrap_ = false;
        break;
    case '\n':
        lineFeed();
        break;
    case '\t': {
        // As if spaces were written up to the stop: a waiting cursor wraps first.
        if (pendingWrap_) lineFeed();
        int stop = (column_ / 8 + 1) * 8;
        if (stop > kLastColumn) {
            column_ = kLastColumn;
            pendingWrap_ = true;
        } else {
            column_ = stop;
        }
        break;
    }
    default:
        break;  // BEL, BS and the rest show nothing
    }
}

void Console::collectEscape(std::uint8_t byte) {
    if (byte == kEsc) {  // a new sequence drops the unfinished one
        escape_.assign(1, static_cast<char>(kEsc));
        return;
    }
    if (escape_.size() == 1) {
        if (byte == '[') {
            escape_.push_back('[');
            return;
        }
        if (byte == '*') clearScreen();
        escape_.clear();
        return;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        // An overlong sequence was swallowed up to here and means nothing.
        if (escape_.size() < kMaxEscape) {
            escape_.push_back(static_cast<char>(byte));
            runEscape();
        }
        escape_.clear();
    } else if (byte < 0x20 || byte > 0x7E) {
        escape_.clear();  // malformed: dropped with the byte that broke it
    } else if (escape_.size() < kMaxEscape) {
        escape_.push_back(static_cast<char>(byte));
    }
}

void Console::runEscape() {
    std::string_view body(escape_);
    char final = body.back();
    body = body.substr(2, body.size() - 3);  // between "ESC [" and the final byte
    if (!body.empty() && body.front() == '>') {
        if (final != 'h' && final != 'l') return;
        bool set = final == 'h';
        std::string_view mode = body.substr(1);
        if (mode == "1") {
            functionKeyLine_ = !set;
        } else if (mode == "3") {
            consoleLines_ = set ? 20 : 25;
        } else if (mode == "5") {
            cursorHidden_ = set;
        } else {
            return;
        }
        row_ = std::min(row_, lastRow());
        return;
    }
    if (final == 'J') {
        if (body == "2") clearScreen();
        return;
    }
    if (final == 'H' || final == 'f') {
        int row;
        int column;
        if (parsePosition(body, row, column)) moveCursor(row - 1, column - 1);
    }
}

}  // namespace pc98
