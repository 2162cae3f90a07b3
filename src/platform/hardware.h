#pragma once
// Ports, CRT BIOS, interrupts and the 256-colour video window: the machine as
// the program reaches it directly.
#include <cstdint>

#include "machine/machine.h"

using BiosRegisters = pc98::Registers;
using InterruptVector = void (*)();

inline void outPort(std::uint16_t port, std::uint8_t value) { pc98::machine().out(port, value); }
std::uint8_t inPort(std::uint16_t port);
void callCrtBios(BiosRegisters& regs);   // INT 18h
void callConsoleBios(BiosRegisters& regs);  // INT DCh
void disableInterrupts();                // CLI
void enableInterrupts();                 // STI

// Bank register at E000h:0004h and the window at A800h:0000h. Inline: the
// renderers store through them per pixel or per group.
inline void storeBankRegister(std::uint16_t bank) { pc98::machine().video.storeBank(bank); }
inline void storeWindowByte(std::uint16_t place, std::uint8_t value) { pc98::machine().video.store8(place, value); }
inline void storeWindowWord(std::uint16_t place, std::uint16_t value) { pc98::machine().video.store16(place, value); }
inline void storeWindowDword(std::uint16_t place, std::uint32_t value) { pc98::machine().video.store32(place, value); }

// The renderers' inner loops as string stores into the window (REP MOVSD,
// and REP STOSB from the renderer's own loop): `count` groups (dwords) from
// `groups`, or `count` pixels (bytes) that the caller writes itself through
// the far pointer `*at`, to consecutive places of `bank`, each stored after
// its own store of the bank as every writer does. A run stays inside its
// bank; `openPixelRun` gives the bytes that may be written.
inline void storeGroupRun(std::uint16_t bank, std::uint16_t place, const std::uint8_t* groups, int count)
{
    pc98::machine().video.storeRun(bank, place, groups, static_cast<std::size_t>(count), 4);
}
inline int openPixelRun(std::uint16_t bank, std::uint16_t place, int count, std::uint8_t** at)
{
    return static_cast<int>(pc98::machine().video.openRun(bank, place, static_cast<std::size_t>(count), at));
}
// REP STOSW: `count` 16-bit stores of `value` from `place` on, in the bank
// last stored.
inline void fillWindowWords(std::uint16_t place, std::uint16_t value, int count)
{
    pc98::machine().video.fillWords(place, value, static_cast<std::size_t>(count));
}

// The run-time's far memory fill of the four 16-colour planes.
void clearGraphicsPlanes();
