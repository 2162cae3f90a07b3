#include "platform/hardware.h"

#include <cstddef>

#include "machine/machine.h"

namespace {

pc98::Registers toMachine(const BiosRegisters& regs)
{
    pc98::Registers r;
    r.ax = regs.ax;
    r.bx = regs.bx;
    r.cx = regs.cx;
    r.dx = regs.dx;
    return r;
}

void fromMachine(const pc98::Registers& r, BiosRegisters& regs)
{
    regs.ax = r.ax;
    regs.bx = r.bx;
    regs.cx = r.cx;
    regs.dx = r.dx;
}

}  // namespace

void outPort(std::uint16_t port, std::uint8_t value) { pc98::machine().out(port, value); }

void outPorts(const PortWrite* writes, int count) { pc98::machine().outEach(writes, count); }

void outPaletteEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue)
{
    pc98::machine().outPaletteEntry(index, green, red, blue);
}

std::uint8_t inPort(std::uint16_t port) { return pc98::machine().in(port); }

void callCrtBios(BiosRegisters& regs)
{
    pc98::Registers r = toMachine(regs);
    pc98::machine().int18(r);
    fromMachine(r, regs);
}

void callConsoleBios(BiosRegisters& regs)
{
    pc98::Registers r = toMachine(regs);
    pc98::machine().intDC(r);
    fromMachine(r, regs);
}

void disableInterrupts() { pc98::machine().cli(); }
void enableInterrupts() { pc98::machine().sti(); }

void storeBankRegister(std::uint16_t bank) { pc98::machine().storeBank(bank); }
void storeWindowByte(std::uint16_t place, std::uint8_t value) { pc98::machine().storeWindow8(place, value); }
void storeWindowWord(std::uint16_t place, std::uint16_t value) { pc98::machine().storeWindow16(place, value); }
void storeWindowDword(std::uint16_t place, std::uint32_t value) { pc98::machine().storeWindow32(place, value); }

void storeGroupRun(std::uint16_t bank, std::uint16_t place, const std::uint8_t* groups, int count)
{
    if (count > 0) pc98::machine().storeGroupRun(bank, place, groups, static_cast<std::size_t>(count));
}

int openPixelRun(std::uint16_t bank, std::uint16_t place, int count, std::uint8_t** at)
{
    if (count <= 0) return 0;
    return static_cast<int>(pc98::machine().openPixelRun(bank, place, static_cast<std::size_t>(count), at));
}

void fillWindowWords(std::uint16_t place, std::uint16_t value, int count)
{
    if (count > 0) pc98::machine().fillWindowWords(place, value, static_cast<std::size_t>(count));
}

void clearGraphicsPlanes() { pc98::machine().clearPlanes(); }
