#pragma once
#include <cstdint>

namespace pc98 {

// The x86 register set as the BIOS and DOS services see it. DS:DX and ES:DI
// far pointers are modelled as host pointers.
struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    const void* dsDx = nullptr;  // DOS: path or buffer operand
    void* esDi = nullptr;        // DOS: buffer for data returned (DTA, read buffer)
    void (*handler)() = nullptr; // DOS 25h / 35h: the interrupt vector
    bool carry = false;          // DOS: set on failure, error code in AX

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    void setAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xff00) | v); }
    void setAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00ff) | (v << 8)); }
    void setBh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00ff) | (v << 8)); }
};

}  // namespace pc98
