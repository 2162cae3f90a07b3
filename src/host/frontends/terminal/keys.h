#pragma once
// Bytes from a raw terminal as the keys a DOS program reads.
#include <string_view>
#include <vector>

namespace host {

// Each byte is the key a DOS program reads, but Ctrl+C (03h) is STOP
// (kStopKey), DEL (7Fh, what Backspace sends) reads as 08h, and the escape
// sequences of cursor and function keys (ESC [ or ESC O up to their final
// byte) mean nothing here. A lone ESC is the Esc key.
std::vector<int> terminalKeys(std::string_view bytes);

}  // namespace host
