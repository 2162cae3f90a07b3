#include "platform/hardware.h"

std::uint8_t inPort(std::uint16_t port) { return pc98::machine().in(port); }
void callCrtBios(BiosRegisters& regs) { pc98::machine().int18(regs); }
void callConsoleBios(BiosRegisters& regs) { pc98::machine().intDC(regs); }
void disableInterrupts() { pc98::machine().cli(); }
void enableInterrupts() { pc98::machine().sti(); }
void clearGraphicsPlanes() { pc98::machine().planes.clear(); }
