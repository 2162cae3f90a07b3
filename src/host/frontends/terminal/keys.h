#pragma once
// Bytes from a raw terminal as the keys a DOS program reads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/pc98_keys.h"

namespace host {

// Ctrl+Z, which raw mode hands over as a byte: the terminal program stops.
constexpr int kSuspendKey = -3;

// The PC-98 key a terminal's escape sequence stands for (the body between
// ESC and the end: "[A", "OP", "[1;2A", "[15~"): cursor keys, Home (HOME/CLR,
// with Shift SHIFT+HOME/CLR), End (HELP), Insert, Delete, Page Up (ROLL
// DOWN), Page Down (ROLL UP), F1 to F10 (f·1 to f·10, with Shift their
// Shift form, with Ctrl nothing), F11 and F12 (vf·1, vf·2), Shift+Tab (TAB)
// and the application keypad. nullopt for a sequence that is no such key.
std::optional<Pc98Key> terminalSequenceKey(std::string_view body);

// Reads a raw terminal's bytes as keys, a sequence split over two reads
// included. Each key comes out as the bytes PC-98 MS-DOS puts in the key
// buffer for it (pc98KeyBytes), one int a byte, or kStopKey for STOP
// (Ctrl+\, 1Ch), or kSuspendKey for Ctrl+Z (1Ah); DEL (7Fh, what Backspace
// sends) is BS, 08h; Ctrl+C stays 03h. The escape sequences of keys never
// pass on as raw bytes, nor do a terminal's answers (DCS, OSC, APC, PM, SOS,
// and CSIs with a private parameter such as DA1's "[?62;4c"); an unknown one
// is dropped.
// An ESC that no sequence follows is the Esc key: at once when another key
// follows it, else at flush().
class TerminalKeyReader {
public:
    std::vector<int> feed(std::string_view bytes);
    // Whether an ESC or an unfinished sequence waits for more bytes.
    bool pending() const { return !held_.empty(); }
    // Nothing more came in time: a lone ESC is Esc, an unfinished sequence
    // goes.
    std::vector<int> flush();

private:
    std::string held_;  // from the ESC of a sequence not yet ended
};

// All of `bytes` at once, flushed at the end.
std::vector<int> terminalKeys(std::string_view bytes);

}  // namespace host
