// The 256-colour packed-pixel plane: one 32 KiB window onto 16 banks, and the
// analogue palette behind ports A8h..AEh.
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"

namespace {

constexpr std::uint16_t VIDEO_BANKS = 16;
constexpr std::uint16_t BANK_BYTES = 0x8000;

}  // namespace

void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour)
{
    // 32-bit offset: y * 640 passes 65535 from line 103 on.
    std::int32_t offset = std::int32_t{y} * SCREEN_WIDTH + x;
    storeBankRegister(static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15));
    storeWindowByte(static_cast<std::uint16_t>(offset & 0x7fff), colour);
}

void readPaletteEntry(int index, std::uint8_t* green, std::uint8_t* red, std::uint8_t* blue)
{
    outPort(PALETTE_INDEX_PORT, static_cast<std::uint8_t>(index));
    *blue = inPort(PALETTE_BLUE_PORT);
    *red = inPort(PALETTE_RED_PORT);
    *green = inPort(PALETTE_GREEN_PORT);
}

void clearVideoMemory()
{
    for (std::uint16_t bank = 0; bank < VIDEO_BANKS; ++bank) {
        storeBankRegister(bank);
        fillWindowWords(0, 0, BANK_BYTES / 2);
    }
}
