#pragma once
// Ports, CRT BIOS, interrupts and the 256-colour video window: the machine as
// the program reaches it directly.
#include <cstdint>

// The registers of a BIOS call: what goes in and what comes back.
struct BiosRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
};
using InterruptVector = void (*)();

void outPort(std::uint16_t port, std::uint8_t value);
// OUT to each port of `writes` in turn, one call for all: a palette entry is
// four of them, and a grey palette 1024 each pass.
struct PortWrite {
    std::uint16_t port;
    std::uint8_t value;
};
void outPorts(const PortWrite* writes, int count);
// The four OUTs of one palette entry: `index` to A8h, then green, red and
// blue to AAh, ACh and AEh, as outPorts does them.
void outPaletteEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue);
std::uint8_t inPort(std::uint16_t port);
void callCrtBios(BiosRegisters& regs);      // INT 18h
void callConsoleBios(BiosRegisters& regs);  // INT DCh
void disableInterrupts();                   // CLI
void enableInterrupts();                    // STI

// Bank register at E000h:0004h and the window at A800h:0000h.
void storeBankRegister(std::uint16_t bank);
void storeWindowByte(std::uint16_t place, std::uint8_t value);
void storeWindowWord(std::uint16_t place, std::uint16_t value);
void storeWindowDword(std::uint16_t place, std::uint32_t value);

// The renderers' inner loops as string stores into the window (REP MOVSD,
// and REP STOSB from the renderer's own loop): `count` groups (dwords) from
// `groups`, or `count` pixels (bytes) that the caller writes itself through
// the far pointer `*at`, to consecutive places of `bank`, each stored after
// its own store of the bank as every writer does. A run stays inside its
// bank; `openPixelRun` gives the bytes that may be written. One call a run,
// not a pixel: the per-pixel stores above cost a call each.
void storeGroupRun(std::uint16_t bank, std::uint16_t place, const std::uint8_t* groups, int count);
int openPixelRun(std::uint16_t bank, std::uint16_t place, int count, std::uint8_t** at);
// REP STOSW: `count` 16-bit stores of `value` from `place` on, in the bank
// last stored.
void fillWindowWords(std::uint16_t place, std::uint16_t value, int count);

// The run-time's far memory fill of the four 16-colour planes.
void clearGraphicsPlanes();
