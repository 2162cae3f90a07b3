#include "host/frontends/terminal/keys.h"

#include "host/frontends/handover.h"

namespace host {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kStopByte = 0x1C;   // Ctrl+backslash
constexpr unsigned char kSuspendByte = 0x1A;  // Ctrl+Z
constexpr std::size_t kLongestSequence = 4096;  // a terminal's answer may be long; beyond this it is noise

bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// A terminal answer's introducer after ESC: DCS, OSC, SOS, PM, APC.
bool startsString(char kind) { return kind == 'P' || kind == ']' || kind == 'X' || kind == '^' || kind == '_'; }

// Where the sequence starting at `text[0]` (ESC) ends, one past its last
// byte; 0 when it has not ended yet; 1 for an ESC that starts no sequence.
std::size_t sequenceLength(std::string_view text) {
    if (text.size() < 2) return 0;
    const char kind = text[1];
    if (kind == '[') {  // CSI: parameters and intermediates up to a final byte
        for (std::size_t i = 2; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (isFinal(byte)) return i + 1;
            if (byte < 0x20 || byte > 0x3F) return i;  // broken off by a byte no CSI holds
        }
        return 0;
    }
    if (kind == 'O') {  // SS3: a final byte, a modifier before it in some terminals
        for (std::size_t i = 2; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (isFinal(byte)) return i + 1;
            if (!(byte >= '0' && byte <= '9') && byte != ';') return i;
        }
        return 0;
    }
    if (startsString(kind)) {  // up to BEL or ESC backslash
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (text[i] == '\a') return i + 1;
            if (static_cast<unsigned char>(text[i]) == kEscape) {
                if (i + 1 == text.size()) return 0;
                if (text[i + 1] == '\\') return i + 2;
            }
        }
        return 0;
    }
    return 1;
}

// The numbers of a CSI's parameters ("1;2"): missing ones are 1.
void parameters(std::string_view text, int& first, int& modifier) {
    first = 1;
    modifier = 1;
    int* value = &first;
    int digits = 0;
    int number = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (number < 10000) number = number * 10 + (c - '0');
            ++digits;
        } else if (c == ';') {
            if (digits) *value = number;
            if (value == &modifier) return;
            value = &modifier;
            number = 0;
            digits = 0;
        } else {
            return;
        }
    }
    if (digits) *value = number;
}

// F1 + index (0 to 11) with xterm's modifier code (1 none, +1 Shift, +4 Ctrl).
std::optional<Pc98Key> functionKey(int index, int modifier) {
    const int bits = modifier - 1;
    if (index >= 10) return pc98VfKey(index - 10);
    if (bits & 4) return std::nullopt;  // CTRL+f·n are MS-DOS's own shortcuts, not input
    return bits & 1 ? pc98ShiftFunctionKey(index) : pc98FunctionKey(index);
}

// The keys the letter of a CSI or SS3 names.
std::optional<Pc98Key> letterKey(char final, int modifier, bool ss3) {
    const bool shift = (modifier - 1) & 1;
    switch (final) {
    case 'A': return Pc98Key::Up;
    case 'B': return Pc98Key::Down;
    case 'C': return Pc98Key::Right;
    case 'D': return Pc98Key::Left;
    case 'H': return shift ? Pc98Key::ShiftHomeClr : Pc98Key::HomeClr;
    case 'F': return Pc98Key::Help;
    case 'P': case 'Q': case 'R': case 'S': return functionKey(final - 'P', modifier);
    case 'Z': return ss3 ? std::nullopt : std::optional(Pc98Key::Tab);  // Shift+Tab
    default: break;
    }
    if (!ss3) return std::nullopt;
    // The application keypad.
    if (final >= 'p' && final <= 'y') return pc98KeypadDigit(final - 'p');
    switch (final) {
    case 'M': return Pc98Key::Return;
    case 'j': return Pc98Key::KeypadStar;
    case 'k': return Pc98Key::KeypadPlus;
    case 'l': return Pc98Key::KeypadComma;
    case 'm': return Pc98Key::KeypadMinus;
    case 'n': return Pc98Key::KeypadPeriod;
    case 'o': return Pc98Key::KeypadSlash;
    case 'X': return Pc98Key::KeypadEquals;
    default: return std::nullopt;
    }
}

// The keys of "CSI n ~".
std::optional<Pc98Key> tildeKey(int number, int modifier) {
    const bool shift = (modifier - 1) & 1;
    switch (number) {
    case 1: case 7: return shift ? Pc98Key::ShiftHomeClr : Pc98Key::HomeClr;
    case 2: return Pc98Key::Ins;
    case 3: return Pc98Key::Del;
    case 4: case 8: return Pc98Key::Help;
    case 5: return Pc98Key::RollDown;  // Page Up: the page above comes down into view
    case 6: return Pc98Key::RollUp;
    case 11: case 12: case 13: case 14: case 15: return functionKey(number - 11, modifier);
    case 17: case 18: case 19: case 20: case 21: return functionKey(number - 12, modifier);
    case 23: case 24: return functionKey(number - 13, modifier);
    default: return std::nullopt;
    }
}

void typeKey(Pc98Key key, std::vector<int>& keys) {
    for (char byte : pc98KeyBytes(key)) keys.push_back(static_cast<unsigned char>(byte));
}

void typeByte(unsigned char byte, std::vector<int>& keys) {
    if (byte == kStopByte) keys.push_back(kStopKey);
    else if (byte == kSuspendByte) keys.push_back(kSuspendKey);
    else if (byte == 0x7F) keys.push_back(0x08);
    else keys.push_back(byte);
}

}  // namespace

std::optional<Pc98Key> terminalSequenceKey(std::string_view body) {
    if (body.size() < 2) return std::nullopt;
    const bool ss3 = body[0] == 'O';
    if (!ss3 && body[0] != '[') return std::nullopt;
    // A private parameter ("[?", "[>"): a terminal's answer, never a key.
    if (body[1] >= '<' && body[1] <= '?') return std::nullopt;
    const char final = body.back();
    int first = 1, modifier = 1;
    parameters(body.substr(1, body.size() - 2), first, modifier);
    if (ss3) {
        // "ESC O 2 P": a modifier alone before the letter.
        if (body.size() > 2) modifier = first;
        return letterKey(final, modifier, true);
    }
    if (final == '~') return tildeKey(first, modifier);
    if (first != 1) return std::nullopt;  // a letter key's first number is always 1
    return letterKey(final, modifier, false);
}

std::vector<int> TerminalKeyReader::feed(std::string_view bytes) {
    std::vector<int> keys;
    std::string text = held_;
    text.append(bytes);
    held_.clear();
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto byte = static_cast<unsigned char>(rest[0]);
        if (byte != kEscape) {
            typeByte(byte, keys);
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t length = sequenceLength(rest);
        if (length == 0) {  // more to come, perhaps
            if (rest.size() > kLongestSequence) {
                rest = {};
                break;
            }
            held_.assign(rest);
            break;
        }
        if (length == 1) {  // Esc, then whatever followed it (Alt+x is ESC x)
            keys.push_back(kEscape);
            rest.remove_prefix(1);
            continue;
        }
        if (const std::optional<Pc98Key> key = terminalSequenceKey(rest.substr(1, length - 1))) typeKey(*key, keys);
        rest.remove_prefix(length);
    }
    return keys;
}

std::vector<int> TerminalKeyReader::flush() {
    std::vector<int> keys;
    if (held_.size() == 1) keys.push_back(kEscape);  // a lone ESC
    held_.clear();
    return keys;
}

std::vector<int> terminalKeys(std::string_view bytes) {
    TerminalKeyReader reader;
    std::vector<int> keys = reader.feed(bytes);
    for (int key : reader.flush()) keys.push_back(key);
    return keys;
}

}  // namespace host
