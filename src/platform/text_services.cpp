#include "platform/text_services.h"

#include <cstring>

#include "platform/hardware.h"
#include "machine/machine.h"

namespace {

constexpr int TEXT_ROWS = 25;
constexpr int TEXT_COLUMNS = 80;

// The cursor setting and output position live in the machine (the BIOS work
// area and the console), so a reset machine starts with the cursor shown.
int cursorSetting() { return pc98::machine().crt.cursorOn ? 1 : 0; }
int outputRow() { return pc98::machine().console.row() + 1; }
int outputColumn() { return pc98::machine().console.column() + 1; }

void crtBios(std::uint8_t function) {
    BiosRegisters regs;
    regs.ax = static_cast<std::uint16_t>(function << 8);
    callCrtBios(regs);
}

// INT DCh CL=10h AH=03h: the console's own cursor, where the next output lands.
void moveConsoleCursor(int row, int column) {
    BiosRegisters regs;
    regs.ax = 0x0300;
    regs.cx = 0x0010;
    regs.dx = static_cast<std::uint16_t>(((row - 1) << 8) | (column - 1));
    callConsoleBios(regs);
}

void consoleSequence(const char* text) {
    pc98::machine().writeConsole(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

void blankTextScreen() { pc98::machine().text.clear(); }

int clampTo(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void selectVideoMode(int mode) {
    crtBios(0x0C);  // text display on
    crtBios(0x41);  // graphics display off
    blankTextScreen();
    clearGraphicsPlanes();
    consoleSequence("\x1b[>1h\x1b[>3l");  // no function-key line, 25 lines
    // The start-up mode brings the cursor back in its default form.
    crtBios(mode == TEXT_MODE_STARTUP || cursorSetting() ? 0x11 : 0x12);
    moveConsoleCursor(1, 1);
}

void clearScreenArea(int area) {
    if (area != CLEAR_TEXT_SCREEN) return;
    blankTextScreen();
    moveConsoleCursor(1, 1);
}

int setCursorVisible(int visible) {
    int previous = cursorSetting();
    crtBios(visible ? 0x11 : 0x12);
    moveConsoleCursor(outputRow(), outputColumn());
    return previous;
}

int setTextRowColumn(int row, int column) {
    int previous = outputRow() * 256 + outputColumn();
    moveConsoleCursor(clampTo(row, 1, TEXT_ROWS), clampTo(column, 1, TEXT_COLUMNS));
    return previous;
}
