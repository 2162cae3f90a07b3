#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "machine/dirty_banks.h"
#include "machine/zeroed_bytes.h"

namespace pc98 {

inline constexpr std::size_t kVideoBytes = 512 * 1024;  // 16 banks
inline constexpr std::size_t kBankBytes = 0x8000;       // 32 KiB window at A8000h
inline constexpr std::uint16_t kBankCount = 16;
inline constexpr std::size_t kWindowSlack = 4;          // a dword store at 7FFDh stays in bounds

// 256-colour packed-pixel memory seen through the A8000h window; the bank
// register at E0004h picks which 32 KiB of it the window shows. A word or
// dword stored at the window's last bytes spills into the next bank, as on
// the linear memory behind it.
struct VideoMemory {
    static constexpr std::size_t kMemoryBytes = kVideoBytes + kWindowSlack;
    static constexpr std::size_t kSinkBytes = kBankBytes + kWindowSlack;
    std::uint16_t bankRegister = 0;

    void storeBank(std::uint16_t bank) {
        bankRegister = bank;
        window = bank < kBankCount ? bytes + bank * kBankBytes : sink;
        windowBit = bank < kBankCount ? 1u << bank : DirtyBanks::kSinkBit;
    }
    bool windowMapped() const { return bankRegister < kBankCount; }
    void store8(std::uint16_t place, std::uint8_t value) {
        window[place & 0x7fff] = value;
        dirty.mark(windowBit);
    }
    // Little-endian: the low byte at the lower address. From 7FFFh or 7FFDh
    // on, a word or dword reaches into the next bank.
    void store16(std::uint16_t place, std::uint16_t value) {
        std::uint8_t* at = window + (place & 0x7fff);
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        dirty.markWithNext(windowBit);
    }
    void store32(std::uint16_t place, std::uint32_t value) {
        std::uint8_t* at = window + (place & 0x7fff);
        for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> 8 * i);
        dirty.markWithNext(windowBit);
    }
    // `count` stores of `size` bytes each to consecutive places, each one
    // after storing `bank`: the program's string stores, moved at once. A
    // run stops at the window's end.
    void storeRun(std::uint16_t bank, std::uint16_t place, const void* source, std::size_t count, std::size_t size) {
        if (count == 0) return;
        storeBank(bank);
        const std::size_t at = place & 0x7fff;
        std::size_t length = count * size;
        if (length > kBankBytes - at) length = kBankBytes - at;
        dirty.mark(windowBit);
        std::memcpy(window + at, source, length);
    }
    // The same run of (bank, byte) pairs for a program that writes the bytes
    // itself through a far pointer to the window: the bytes it may write
    // (`count`, or less where the window ends), and where they go.
    std::size_t openRun(std::uint16_t bank, std::uint16_t place, std::size_t count, std::uint8_t** at) {
        if (count == 0) return 0;
        storeBank(bank);
        const std::size_t start = place & 0x7fff;
        *at = window + start;
        dirty.mark(windowBit);
        return count < kBankBytes - start ? count : kBankBytes - start;
    }
    // `count` 16-bit stores of `value` from `place` on, in the bank selected.
    void fillWords(std::uint16_t place, std::uint16_t value, std::size_t count);

    const std::uint8_t* data() const { return bytes; }
    std::uint8_t at(std::size_t offset) const { return bytes[offset]; }
    std::span<const std::uint8_t> contents() const { return {bytes, kMemoryBytes}; }
    std::span<const std::uint8_t> sinkContents() const { return {sink, kSinkBytes}; }
    // The first `count` bytes into `out`, as the display scans them out.
    void copyOut(std::uint8_t* out, std::size_t count) const;
    // Video memory set from outside the program, not through the window.
    void fill(std::uint8_t value) {
        std::memset(bytes, value, kMemoryBytes);
        dirty.markAll();
    }
    void poke(std::size_t offset, std::uint8_t value) {
        bytes[offset] = value;
        dirty.mark(offset < kVideoBytes ? 1u << (offset / kBankBytes) : DirtyBanks::kSinkBit);
    }
    void reset();  // power-on state: all zero, bank 0

private:
    static_assert(DirtyBanks::kSinkBit == 1u << kBankCount);

    ZeroedBytes memory{kMemoryBytes + kSinkBytes, 64};  // on a cache line, as the rows' copies are
    std::uint8_t* bytes = memory.data();
    std::uint8_t* sink = bytes + kMemoryBytes;  // banks above 15 land here
    std::uint8_t* window = bytes;  // the selected bank, or the sink
    std::uint32_t windowBit = 1;   // its bit among the dirty banks
    DirtyBanks dirty;
};

// The four planes of 16-colour graphics memory (segments A800h, B000h, B800h,
// E000h). Nothing but the run-time's clear (the text-mode switch) writes them,
// and it writes zero: they stay as at power-on, and the clear stores nothing.
struct PlaneMemory {
    static constexpr int kPlanes = 4;
    std::span<const std::uint8_t> plane(int number) const { return {memory.data() + number * kBankBytes, kBankBytes}; }

private:
    ZeroedBytes memory{kPlanes * kBankBytes, 64};
};

// What tests and the fuzz target count of the program's accesses to video
// memory: no part of the hardware. The machine counts here as the program's
// stores pass through it (Machine::storeBank and its peers); reset() zeroes it.
struct VideoProbe {
    std::uint64_t bankStores = 0;     // stores into the bank register
    std::uint64_t windowStores = 0;   // byte, word and dword stores through the window
    std::uint64_t droppedStores = 0;  // window stores while the bank register was above 15
    std::uint32_t planeClears = 0;    // fills of the four 16-colour planes
};

}  // namespace pc98
