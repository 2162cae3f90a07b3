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

// Window stores of the program, counted for the tests.
void countWindowStores(pc98::Machine& m, std::uint64_t count)
{
    m.videoProbe.windowStores += count;
    if (!m.video.windowMapped()) m.videoProbe.droppedStores += count;
}

}  // namespace

void outPort(std::uint16_t port, std::uint8_t value) { pc98::machine().out(port, value); }

void outPorts(const PortWrite* writes, int count) { pc98::machine().outEach(writes, count); }

void outPaletteEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue)
{
    // Quiet, the four OUTs are the entry's stores: a loop over them as a run
    // was not unrolled (an 8-bit picture's header: 38.1k instructions down
    // to 19.4k, callgrind on a whole run).
    pc98::Machine& m = pc98::machine();
    if (m.portsQuiet()) {
        m.palette.writeEntry(index, green, red, blue);
        return;
    }
    const PortWrite writes[] = {{pc98::Palette::kIndexPort, index},
                                {pc98::Palette::kGreenPort, green},
                                {pc98::Palette::kRedPort, red},
                                {pc98::Palette::kBluePort, blue}};
    m.outEach(writes, 4);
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

void storeBankRegister(std::uint16_t bank)
{
    pc98::Machine& m = pc98::machine();
    m.video.storeBank(bank);
    ++m.videoProbe.bankStores;
}

void storeWindowByte(std::uint16_t place, std::uint8_t value)
{
    pc98::Machine& m = pc98::machine();
    m.video.store8(place, value);
    countWindowStores(m, 1);
}

void storeWindowWord(std::uint16_t place, std::uint16_t value)
{
    pc98::Machine& m = pc98::machine();
    m.video.store16(place, value);
    countWindowStores(m, 1);
}

void storeWindowDword(std::uint16_t place, std::uint32_t value)
{
    pc98::Machine& m = pc98::machine();
    m.video.store32(place, value);
    countWindowStores(m, 1);
}

void storeGroupRun(std::uint16_t bank, std::uint16_t place, const std::uint8_t* groups, int count)
{
    if (count <= 0) return;
    pc98::Machine& m = pc98::machine();
    // Counted first, so that the copy comes last and nothing is kept across
    // it (8-bit rows: 53 instructions a run down to 46, callgrind).
    const auto stores = static_cast<std::uint64_t>(count);
    m.videoProbe.bankStores += stores;
    m.videoProbe.windowStores += stores;
    if (bank >= pc98::kBankCount) m.videoProbe.droppedStores += stores;
    m.video.storeRun(bank, place, groups, stores, 4);
}

int openPixelRun(std::uint16_t bank, std::uint16_t place, int count, std::uint8_t** at)
{
    if (count <= 0) return 0;
    pc98::Machine& m = pc98::machine();
    const std::size_t length = m.video.openRun(bank, place, static_cast<std::size_t>(count), at);
    m.videoProbe.bankStores += static_cast<std::uint64_t>(count);
    countWindowStores(m, static_cast<std::uint64_t>(count));
    return static_cast<int>(length);
}

void fillWindowWords(std::uint16_t place, std::uint16_t value, int count)
{
    if (count <= 0) return;
    pc98::Machine& m = pc98::machine();
    m.video.fillWords(place, value, static_cast<std::size_t>(count));
    countWindowStores(m, static_cast<std::uint64_t>(count));
}

// The planes hold nothing but zero (PlaneMemory): the clear is only counted.
void clearGraphicsPlanes() { ++pc98::machine().videoProbe.planeClears; }
