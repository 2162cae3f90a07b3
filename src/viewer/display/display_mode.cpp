// Into the 256-colour packed-pixel mode at 400 or 480 lines and back to the
// text screen the program found, and the resident display extension's turn.
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"
#include "platform/text_services.h"

namespace {

constexpr std::uint16_t MODE_PORT_9A8 = 0x9a8;       // 31 kHz line rate, bit 0
constexpr std::uint16_t MODE_FLIP_FLOP_PORT = 0x6a;
constexpr std::uint16_t GDC_COMMAND_PORT = 0xa2;     // graphics display controller
constexpr std::uint8_t GDC_DISPLAY_ON = 0x0d;

constexpr std::uint16_t EXTENSION_SIGNATURE = 0x5454;

BiosRegisters crtBios(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0)
{
    BiosRegisters regs{};
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    callCrtBios(regs);
    return regs;
}

void setDisplayMode(std::uint8_t al, std::uint8_t bh)
{
    crtBios(static_cast<std::uint16_t>(0x3000 | al), static_cast<std::uint16_t>(bh << 8));
}

}  // namespace

void enterGraphicsMode()
{
    selectVideoMode(TEXT_MODE_80X25);
    clearScreenArea(CLEAR_TEXT_SCREEN);
    setCursorVisible(0);
    BiosRegisters mode = crtBios(0x3100);
    viewer.savedModeAL = mode.al();
    viewer.savedModeBH = mode.bh();
    crtBios(0x4d00, 0, 0x0100);  // 256-colour mode on
    setPaletteEntry(0, 0, 0, 0);
    clearVideoMemory();
}

void startGraphicsDisplay()
{
    if (viewer.screenLines == 480) {
        setDisplayMode(0x0c, 0x32);
    } else {
        setDisplayMode(0x08, 0x21);
        // A start-up mode with the 480-line AL byte left the 31 kHz rate on.
        if (viewer.savedModeAL == 0x0c) outPort(MODE_PORT_9A8, 0x01);
    }
    crtBios(0x0c00);  // text screen on, over the picture
    outPort(MODE_FLIP_FLOP_PORT, 0x07);
    outPort(MODE_FLIP_FLOP_PORT, 0x21);
    outPort(GDC_COMMAND_PORT, GDC_DISPLAY_ON);
}

void leaveGraphicsMode()
{
    setDisplayMode(viewer.savedModeAL, viewer.savedModeBH);
    clearVideoMemory();  // while the 256-colour mode is still on
    setPaletteEntry(0, 0, 0, 0);
    crtBios(0x4d00, 0, 0x0000);  // 256-colour mode off
    clearScreenArea(CLEAR_TEXT_SCREEN);
    setCursorVisible(1);
    selectVideoMode(TEXT_MODE_STARTUP);
}

void refreshResidentExtension()
{
    if (crtBios(0x1800, EXTENSION_SIGNATURE).ax != EXTENSION_SIGNATURE) return;
    std::uint16_t word = crtBios(0x1810, EXTENSION_SIGNATURE).ax;
    crtBios(0x1811, EXTENSION_SIGNATURE, 0, word);
    // The kept picture needs the graphics display on again.
    if (viewer.keepScreen == 1) outPort(GDC_COMMAND_PORT, GDC_DISPLAY_ON);
}
