#pragma once
// The keys of the PC-98 keyboard that do not simply type their character,
// and what DOS console input (INT 21h AH=08h) returns for each under PC-98
// MS-DOS as it starts: the codes that MS-DOS puts in for a key, one byte per
// key wait. Frontends name their own keys as host keys (HostKey, below),
// which map to these; the codes live only here.
#include <span>
#include <string_view>

namespace host {

enum class Pc98Key {
    Return, Esc, Tab, BackSpace,
    Up, Down, Left, Right,
    HomeClr, ShiftHomeClr, Help,
    RollUp, RollDown, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,                                // f·1 to f·10
    ShiftF1, ShiftF2, ShiftF3, ShiftF4, ShiftF5, ShiftF6, ShiftF7, ShiftF8, ShiftF9, ShiftF10,
    Vf1, Vf2, Vf3, Vf4, Vf5,                                                // vf·1 to vf·5
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadMinus, KeypadPlus, KeypadStar, KeypadSlash, KeypadEquals, KeypadComma, KeypadPeriod,
};

struct Pc98KeyCode {
    Pc98Key key;
    std::string_view name;   // as the key top reads
    std::string_view bytes;  // empty: the key gives nothing
};

// Every key above, in the order of the enum.
std::span<const Pc98KeyCode> pc98KeyTable();

// The bytes a key puts in the key buffer, first byte first.
std::string_view pc98KeyBytes(Pc98Key key);

// f·1 + index (0 to 9), Shift+f·1 + index, vf·1 + index (0 to 4), keypad digit.
Pc98Key pc98FunctionKey(int index);
Pc98Key pc98ShiftFunctionKey(int index);
Pc98Key pc98VfKey(int index);
Pc98Key pc98KeypadDigit(int digit);

// A key of the host's keyboard that does not simply type its character,
// named alike by every frontend (each maps its own key names to these).
enum class HostKey {
    Enter, Escape, Backspace, Tab,
    Up, Down, Left, Right,
    Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadDecimal,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,  // for Ctrl+letter
};

struct HostKeyModifiers {
    bool shift = false;
    bool control = false;
    bool numLock = false;
};

// F1 + index (0 to 14), keypad digit, letter (0 to 25 from A).
HostKey hostFunctionKey(int index);
HostKey hostKeypadDigit(int digit);
HostKey hostLetter(int index);

// The bytes the PC-98 key that a host key stands for puts in the key buffer;
// empty for none (a letter without Ctrl, or a keypad key with Num Lock on,
// comes as text).
std::string_view hostKeyBytes(HostKey key, HostKeyModifiers modifiers);

}  // namespace host
