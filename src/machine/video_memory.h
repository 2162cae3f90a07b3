#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc98 {

inline constexpr std::size_t kVideoBytes = 512 * 1024;  // 16 banks
inline constexpr std::size_t kBankBytes = 0x8000;       // 32 KiB window at A8000h
inline constexpr std::uint16_t kBankCount = 16;
inline constexpr std::size_t kWindowSlack = 4;          // a dword store at 7FFDh stays in bounds

// One byte of video memory. Its own type, not a character type, so that a
// store through the window cannot alias the bank register, the window
// pointer or the counters, and the renderers' loops keep those in registers.
// A load through a character type still may alias them: a loop that reads
// the chunks between its stores keeps them in memory, one store each.
struct VideoByte {
    std::uint8_t value;  // no initialiser: the machine's reset zeroes memory, and only where it must
    constexpr VideoByte() = default;
    constexpr VideoByte(std::uint8_t v) : value(v) {}
    constexpr operator std::uint8_t() const { return value; }
};
static_assert(sizeof(VideoByte) == 1);

// 256-colour packed-pixel memory seen through the A8000h window; the bank
// register at E0004h picks which 32 KiB of it the window shows.
struct VideoMemory {
    using Bytes = std::array<VideoByte, kVideoBytes + kWindowSlack>;
    using Sink = std::array<VideoByte, kBankBytes + kWindowSlack>;
    std::uint16_t bankRegister = 0;
    VideoByte* window;  // bank 0 from the start
    std::uint64_t bankStores = 0;    // stores into the bank register
    std::uint64_t windowStores = 0;  // byte, word and dword stores through the window
    std::uint64_t droppedStores = 0; // window stores while the bank register was above 15
    // The banks that may hold other than zero, one bit each; bit 16 stands
    // for the sink and the slack behind bank 15. A clean bank is not zeroed
    // again: before each picture the program clears all 16, and a picture
    // on 400 lines writes only 8 of them.
    static constexpr std::uint32_t kSinkBit = 1u << kBankCount;
    static constexpr std::uint32_t kAllBanks = (kSinkBit << 1) - 1;
    std::uint32_t dirtyBanks = 0;
    std::uint32_t windowBit = 1;  // the selected bank's bit
    // Banks zeroed whole but not yet written with zeros, one bit each: the
    // program clears a bank and then covers most of it with a picture, so
    // only what the picture leaves is zeroed, when video memory is read or
    // when a store falls outside the spans written since the clear. Two
    // spans, because a row whose bytes come from two chunks is stored as
    // its start below the rows already drawn, then the gap between.
    std::uint32_t staleBanks = 0;
    struct Span {
        std::uint16_t from = 0, to = 0;  // bytes of the bank written since its clear
        bool empty() const { return from == to; }
        bool touches(std::size_t at, std::size_t end) const { return at <= to && end >= from; }
        void take(std::size_t at, std::size_t end) {
            const bool first = empty();
            if (first || at < from) from = static_cast<std::uint16_t>(at);
            if (first || end > to) to = static_cast<std::uint16_t>(end);
        }
    };
    struct FreshSpans {
        Span main, side;
    };
    std::array<FreshSpans, kBankCount> freshSpans;

    VideoMemory() { window = bytes.data(); }

    void storeBank(std::uint16_t bank) {
        bankRegister = bank;
        window = bank < kBankCount ? bytes.data() + bank * kBankBytes : sink.data();
        windowBit = bank < kBankCount ? 1u << bank : kSinkBit;
        ++bankStores;
    }
    bool windowMapped() const { return bankRegister < kBankCount; }
    void store8(std::uint16_t place, std::uint8_t value) {
        if (staleBanks & windowBit) [[unlikely]] settleBank(bankRegister);
        window[place & 0x7fff] = value;
        dirtyBanks |= windowBit;
        ++windowStores;
        droppedStores += !windowMapped();
    }
    // Little-endian: the low byte at the lower address. The compiler merges
    // the byte stores into one word or dword store.
    void store16(std::uint16_t place, std::uint16_t value) {
        if (staleBanks & (windowBit | windowBit << 1)) [[unlikely]] settleStore(place, 2);
        VideoByte* at = window + (place & 0x7fff);
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        dirtyBanks |= windowBit | (windowBit << 1 & kAllBanks);  // from 7FFFh on it spills over
        ++windowStores;
        droppedStores += !windowMapped();
    }
    void store32(std::uint16_t place, std::uint32_t value) {
        if (staleBanks & (windowBit | windowBit << 1)) [[unlikely]] settleStore(place, 4);
        VideoByte* at = window + (place & 0x7fff);
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 16);
        at[3] = static_cast<std::uint8_t>(value >> 24);
        dirtyBanks |= windowBit | (windowBit << 1 & kAllBanks);  // from 7FFDh on it spills over
        ++windowStores;
        droppedStores += !windowMapped();
    }
    // A run of `count` stores of `size` bytes each to consecutive places,
    // each one after storing `bank`: what the program's inner loops do, one
    // (bank, byte) or (bank, dword) pair at a time, moved at once. The
    // machine ends up as after the pairs; a run stops at the window's end.
    void storeRun(std::uint16_t bank, std::uint16_t place, const void* source, std::size_t count, std::size_t size);
    // The same run of (bank, byte) pairs for a program that writes the bytes
    // itself through a far pointer to the window: the bytes it may write
    // (`count`, or less where the window ends), and where they go.
    std::size_t openRun(std::uint16_t bank, std::uint16_t place, std::size_t count, std::uint8_t** at);
    // `count` 16-bit stores of `value` from `place` on, in the bank selected.
    void fillWords(std::uint16_t place, std::uint16_t value, std::size_t count);
    // Reading finishes any clear still owed, so these are not const.
    const std::uint8_t* data() {
        settleStaleBanks();
        return &bytes[0].value;
    }
    std::uint8_t at(std::size_t offset) {
        settleStaleBanks();
        return bytes[offset];
    }
    const Bytes& contents() {
        settleStaleBanks();
        return bytes;
    }
    const Sink& sinkContents() const { return sink; }
    // Video memory set from outside the program, not through the window:
    // uncounted. Nothing may write `bytes` but these and the stores.
    void fill(std::uint8_t value) {
        bytes.fill(value);
        dirtyBanks = kAllBanks;
        staleBanks = 0;
    }
    void poke(std::size_t offset, std::uint8_t value) {
        settleStaleBanks();
        bytes[offset] = value;
        dirtyBanks |= offset < kVideoBytes ? 1u << (offset / kBankBytes) : kSinkBit;
    }
    // Power-on state. Only dirty banks are zeroed: the machine lives in
    // static storage, which starts zero, and writing its untouched pages
    // would fault each one in at start-up.
    void reset();

    void settleStaleBanks();

private:
    Bytes bytes;  // zeroed by reset()
    Sink sink;    // banks above 15 land here

    void zeroDirtyBanks();
    void settleBank(std::uint16_t bank);
    void settleStore(std::uint16_t place, std::size_t size);
    // Bytes `at` .. `at` + `length` - 1 of the selected bank are about to
    // be written.
    void noteWrite(std::size_t at, std::size_t length) {
        if (!(staleBanks & windowBit)) return;
        // The usual case, inline: a picture's rows come upwards, each
        // ending where the one before began.
        FreshSpans& spans = freshSpans[bankRegister];
        if (length > 0 && at + length == spans.main.from && spans.side.empty()) {
            spans.main.from = static_cast<std::uint16_t>(at);
            return;
        }
        noteStaleWrite(at, length);
    }
    void noteStaleWrite(std::size_t at, std::size_t length);
};

// The four planes of 16-colour graphics memory (segments A800h, B000h, B800h,
// E000h); the text-mode switch of the run-time clears them.
struct PlaneMemory {
    std::array<std::array<std::uint8_t, kBankBytes>, 4> planes;  // zero from the start
    std::uint32_t clears = 0;
    void clear() {
        for (auto& p : planes) p.fill(0);
        ++clears;
    }
    void reset() { clears = 0; }  // nothing but clear() writes the planes: they stay zero
};

}  // namespace pc98
