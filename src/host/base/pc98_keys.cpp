#include "host/base/pc98_keys.h"

#include <array>
#include <cstddef>

namespace host {

namespace {

using namespace std::string_view_literals;

// PC-98 MS-DOS's programmable keys as it starts (what INT DCh CL=0Ch reads
// back): f·1 to f·10 give ESC and a letter, Shift+f·1 to f·10 type commands,
// the cursor keys give control bytes; ROLL UP, ROLL DOWN, HELP and vf·1 to
// vf·5 are empty until a program assigns them.
constexpr std::array<Pc98KeyCode, 57> kTable = {{
    {Pc98Key::Return, "RETURN", "\x0D"sv},
    {Pc98Key::Esc, "ESC", "\x1B"sv},
    {Pc98Key::Tab, "TAB", "\x09"sv},
    {Pc98Key::BackSpace, "BS", "\x08"sv},
    {Pc98Key::Up, "\xE2\x86\x91", "\x0B"sv},     // an arrow up
    {Pc98Key::Down, "\xE2\x86\x93", "\x0A"sv},   // an arrow down
    {Pc98Key::Left, "\xE2\x86\x90", "\x08"sv},   // an arrow left
    {Pc98Key::Right, "\xE2\x86\x92", "\x0C"sv},  // an arrow right
    {Pc98Key::HomeClr, "HOME/CLR", "\x1A"sv},
    {Pc98Key::ShiftHomeClr, "SHIFT+HOME/CLR", "\x1E"sv},
    {Pc98Key::Help, "HELP", ""sv},
    {Pc98Key::RollUp, "ROLL UP", ""sv},
    {Pc98Key::RollDown, "ROLL DOWN", ""sv},
    {Pc98Key::Ins, "INS", "\x1B" "P"sv},
    {Pc98Key::Del, "DEL", "\x1B" "D"sv},
    {Pc98Key::F1, "f\xC2\xB7" "1", "\x1B" "S"sv},  // a middle dot, as the key tops print it
    {Pc98Key::F2, "f\xC2\xB7" "2", "\x1B" "T"sv},
    {Pc98Key::F3, "f\xC2\xB7" "3", "\x1B" "U"sv},
    {Pc98Key::F4, "f\xC2\xB7" "4", "\x1B" "V"sv},
    {Pc98Key::F5, "f\xC2\xB7" "5", "\x1B" "W"sv},
    {Pc98Key::F6, "f\xC2\xB7" "6", "\x1B" "E"sv},
    {Pc98Key::F7, "f\xC2\xB7" "7", "\x1B" "J"sv},
    {Pc98Key::F8, "f\xC2\xB7" "8", "\x1B" "P"sv},
    {Pc98Key::F9, "f\xC2\xB7" "9", "\x1B" "Q"sv},
    {Pc98Key::F10, "f\xC2\xB7" "10", "\x1B" "Z"sv},
    {Pc98Key::ShiftF1, "SHIFT+f\xC2\xB7" "1", "dir a:\r"sv},
    {Pc98Key::ShiftF2, "SHIFT+f\xC2\xB7" "2", "dir b:\r"sv},
    {Pc98Key::ShiftF3, "SHIFT+f\xC2\xB7" "3", "copy "sv},
    {Pc98Key::ShiftF4, "SHIFT+f\xC2\xB7" "4", "del "sv},
    {Pc98Key::ShiftF5, "SHIFT+f\xC2\xB7" "5", "ren "sv},
    {Pc98Key::ShiftF6, "SHIFT+f\xC2\xB7" "6", "chkdsk a:\r"sv},
    {Pc98Key::ShiftF7, "SHIFT+f\xC2\xB7" "7", "chkdsk b:\r"sv},
    {Pc98Key::ShiftF8, "SHIFT+f\xC2\xB7" "8", "type "sv},
    {Pc98Key::ShiftF9, "SHIFT+f\xC2\xB7" "9", "date\r"sv},
    {Pc98Key::ShiftF10, "SHIFT+f\xC2\xB7" "10", "time\r"sv},
    {Pc98Key::Vf1, "vf\xC2\xB7" "1", ""sv},
    {Pc98Key::Vf2, "vf\xC2\xB7" "2", ""sv},
    {Pc98Key::Vf3, "vf\xC2\xB7" "3", ""sv},
    {Pc98Key::Vf4, "vf\xC2\xB7" "4", ""sv},
    {Pc98Key::Vf5, "vf\xC2\xB7" "5", ""sv},
    {Pc98Key::Keypad0, "keypad 0", "0"sv},
    {Pc98Key::Keypad1, "keypad 1", "1"sv},
    {Pc98Key::Keypad2, "keypad 2", "2"sv},
    {Pc98Key::Keypad3, "keypad 3", "3"sv},
    {Pc98Key::Keypad4, "keypad 4", "4"sv},
    {Pc98Key::Keypad5, "keypad 5", "5"sv},
    {Pc98Key::Keypad6, "keypad 6", "6"sv},
    {Pc98Key::Keypad7, "keypad 7", "7"sv},
    {Pc98Key::Keypad8, "keypad 8", "8"sv},
    {Pc98Key::Keypad9, "keypad 9", "9"sv},
    {Pc98Key::KeypadMinus, "keypad -", "-"sv},
    {Pc98Key::KeypadPlus, "keypad +", "+"sv},
    {Pc98Key::KeypadStar, "keypad *", "*"sv},
    {Pc98Key::KeypadSlash, "keypad /", "/"sv},
    {Pc98Key::KeypadEquals, "keypad =", "="sv},
    {Pc98Key::KeypadComma, "keypad ,", ","sv},
    {Pc98Key::KeypadPeriod, "keypad .", "."sv},
}};

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].key) != i) return false;
    return static_cast<std::size_t>(Pc98Key::KeypadPeriod) + 1 == kTable.size();
}
static_assert(inEnumOrder(), "one row a key, in the order of Pc98Key");

template <typename Key>
Key offset(Key first, int index) { return static_cast<Key>(static_cast<int>(first) + index); }

int indexFrom(HostKey key, HostKey first) { return static_cast<int>(key) - static_cast<int>(first); }
bool inRange(HostKey key, HostKey first, HostKey last) { return key >= first && key <= last; }

// Ctrl+A is 01h, to Ctrl+Z 1Ah.
constexpr std::string_view kControlBytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D"
                                           "\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A"sv;
static_assert(kControlBytes.size() == 26);

}  // namespace

std::span<const Pc98KeyCode> pc98KeyTable() { return kTable; }

std::string_view pc98KeyBytes(Pc98Key key) { return kTable[static_cast<std::size_t>(key)].bytes; }

Pc98Key pc98FunctionKey(int index) { return offset(Pc98Key::F1, index); }
Pc98Key pc98ShiftFunctionKey(int index) { return offset(Pc98Key::ShiftF1, index); }
Pc98Key pc98VfKey(int index) { return offset(Pc98Key::Vf1, index); }
Pc98Key pc98KeypadDigit(int digit) { return offset(Pc98Key::Keypad0, digit); }

HostKey hostFunctionKey(int index) { return offset(HostKey::F1, index); }
HostKey hostKeypadDigit(int digit) { return offset(HostKey::Keypad0, digit); }
HostKey hostLetter(int index) { return offset(HostKey::A, index); }

std::string_view hostKeyBytes(HostKey key, HostKeyModifiers modifiers) {
    switch (key) {
    case HostKey::Enter: return pc98KeyBytes(Pc98Key::Return);
    case HostKey::Escape: return pc98KeyBytes(Pc98Key::Esc);
    case HostKey::Backspace: return pc98KeyBytes(Pc98Key::BackSpace);
    case HostKey::Tab: return pc98KeyBytes(Pc98Key::Tab);
    case HostKey::Up: return pc98KeyBytes(Pc98Key::Up);
    case HostKey::Down: return pc98KeyBytes(Pc98Key::Down);
    case HostKey::Left: return pc98KeyBytes(Pc98Key::Left);
    case HostKey::Right: return pc98KeyBytes(Pc98Key::Right);
    case HostKey::Home: return pc98KeyBytes(modifiers.shift ? Pc98Key::ShiftHomeClr : Pc98Key::HomeClr);
    case HostKey::End: return pc98KeyBytes(Pc98Key::Help);
    case HostKey::PageUp: return pc98KeyBytes(Pc98Key::RollDown);  // the page above comes down into view
    case HostKey::PageDown: return pc98KeyBytes(Pc98Key::RollUp);
    case HostKey::Insert: return pc98KeyBytes(Pc98Key::Ins);
    case HostKey::Delete: return pc98KeyBytes(Pc98Key::Del);
    default:
        break;
    }
    if (inRange(key, HostKey::F1, HostKey::F10)) {
        if (modifiers.control) return {};  // CTRL+f·n are MS-DOS's own shortcuts, not input
        const int index = indexFrom(key, HostKey::F1);
        return pc98KeyBytes(modifiers.shift ? pc98ShiftFunctionKey(index) : pc98FunctionKey(index));
    }
    if (inRange(key, HostKey::F11, HostKey::F15)) return pc98KeyBytes(pc98VfKey(indexFrom(key, HostKey::F11)));
    // The PC-98's keypad always types its digits; the host's does so as text
    // while Num Lock is on, and as these key presses while it is off.
    if (inRange(key, HostKey::Keypad0, HostKey::KeypadDecimal)) {
        if (modifiers.numLock) return {};
        if (key == HostKey::KeypadDecimal) return pc98KeyBytes(Pc98Key::KeypadPeriod);
        return pc98KeyBytes(pc98KeypadDigit(indexFrom(key, HostKey::Keypad0)));
    }
    if (modifiers.control) return kControlBytes.substr(static_cast<std::size_t>(indexFrom(key, HostKey::A)), 1);
    return {};  // a letter types as text
}

}  // namespace host
