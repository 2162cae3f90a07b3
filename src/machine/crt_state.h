#pragma once
#include <cstdint>

namespace pc98 {

// CRT BIOS mode bytes and the display switches the BIOS calls and the mode
// ports leave behind.
struct CrtState {
    std::uint8_t modeAL = 0x08;       // INT 18h AH=31h result, AL
    std::uint8_t modeBH = 0x21;       // INT 18h AH=31h result, BH
    bool color256 = false;            // INT 18h AH=4Dh CH=01h
    bool graphicsOn = false;          // port A2h command 0Dh / 0Ch, INT 18h AH=41h
    bool textOn = true;               // INT 18h AH=0Ch; AH=30h turns it off
    bool cursorOn = true;             // INT 18h AH=11h / AH=12h
    bool modeChangeAllowed = false;   // port 6Ah 07h
    bool color256Selected = false;    // port 6Ah 21h
    bool lineRate31k = false;         // port 9A8h bit 0
    std::uint8_t port9a8 = 0;

    bool extensionPresent = false;     // resident display extension on INT 18h AH=18h
    std::uint16_t extensionWord = 0;

    // 640x480 at 31 kHz when the BIOS mode is AL=0Ch, else 640x400.
    int lines() const { return modeAL == 0x0C ? 480 : 400; }
    int textRows() const { return lines() == 480 ? 30 : 25; }
};

}  // namespace pc98
