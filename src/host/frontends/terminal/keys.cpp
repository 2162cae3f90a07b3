#include "host/frontends/terminal/keys.h"

#include "host/frontends/guest_thread.h"

namespace host {

std::vector<int> terminalKeys(std::string_view bytes) {
    constexpr unsigned char kEscape = 0x1B;
    std::vector<int> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x03) {
            keys.push_back(kStopKey);
            continue;
        }
        if (byte == 0x7F) {
            keys.push_back(0x08);
            continue;
        }
        if (byte != kEscape || i + 1 == bytes.size()) {
            keys.push_back(byte);
            continue;
        }
        const char kind = bytes[i + 1];
        if (kind == '[') {  // CSI: parameters up to a final byte 40h-7Eh
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            i = end;
        } else if (kind == 'O') {  // SS3: one more byte
            i += 2;
        } else if (kind == 'P' || kind == ']' || kind == '_' || kind == '^' || kind == 'X') {
            // A terminal's answer (DCS, OSC, APC, PM, SOS), up to BEL or ESC backslash.
            std::size_t end = i + 2;
            while (end < bytes.size() && bytes[end] != '\a' &&
                   !(static_cast<unsigned char>(bytes[end]) == kEscape && end + 1 < bytes.size() && bytes[end + 1] == '\\'))
                ++end;
            i = end < bytes.size() && bytes[end] != '\a' ? end + 1 : end;
        } else {
            keys.push_back(kEscape);  // Esc, then whatever followed it
        }
    }
    return keys;
}

}  // namespace host
