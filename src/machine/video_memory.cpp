#include "machine/video_memory.h"

#include <cstring>
#include <utility>

namespace pc98 {

void VideoMemory::reset() {
    zeroDirtyBanks();
    bankRegister = 0;
    window = bytes.data();
    windowBit = 1;
    bankStores = 0;
    windowStores = 0;
    droppedStores = 0;
}

void VideoMemory::settleBank(std::uint16_t bank) {
    const std::uint32_t bit = 1u << bank;
    if (!(staleBanks & bit)) return;
    staleBanks &= ~bit;
    VideoByte* base = &bytes[bank * kBankBytes];
    Span low = freshSpans[bank].main, high = freshSpans[bank].side;
    if (low.empty()) {
        std::memset(base, 0, kBankBytes);
        dirtyBanks &= ~bit;
        return;
    }
    if (high.empty()) high = low;
    if (high.from < low.from) std::swap(low, high);
    std::memset(base, 0, low.from);
    if (high.from > low.to) std::memset(base + low.to, 0, high.from - low.to);
    std::memset(base + high.to, 0, kBankBytes - high.to);
}

void VideoMemory::settleStaleBanks() {
    for (std::uint32_t stale = staleBanks; stale; stale &= stale - 1)
        settleBank(static_cast<std::uint16_t>(__builtin_ctz(stale)));
}

// A word or dword from 7FFFh or 7FFDh on reaches into the next bank.
void VideoMemory::settleStore(std::uint16_t place, std::size_t size) {
    if (!windowMapped()) return;
    settleBank(bankRegister);
    if ((place & 0x7fff) + size > kBankBytes && bankRegister + 1u < kBankCount)
        settleBank(static_cast<std::uint16_t>(bankRegister + 1));
}

void VideoMemory::noteStaleWrite(std::size_t at, std::size_t length) {
    if (length == 0) return;
    auto& [main, side] = freshSpans[bankRegister];
    const std::size_t end = at + length;
    if (main.empty() || main.touches(at, end)) {
        main.take(at, end);
    } else if (side.empty() || side.touches(at, end)) {
        side.take(at, end);
    } else {
        settleBank(bankRegister);
        return;
    }
    if (!side.empty() && main.touches(side.from, side.to)) {
        main.take(side.from, side.to);
        side = {};
    }
}

void VideoMemory::zeroDirtyBanks() {
    for (std::uint16_t bank = 0; bank < kBankCount; ++bank)
        if (dirtyBanks & 1u << bank) std::memset(&bytes[bank * kBankBytes], 0, kBankBytes);
    if (dirtyBanks & kSinkBit) {
        std::memset(&bytes[kVideoBytes], 0, kWindowSlack);
        sink.fill(VideoByte{0});
    }
    dirtyBanks = 0;
    staleBanks = 0;
}

// Out of line: a run is long, and the library's copy beats an inlined one.
void VideoMemory::storeRun(std::uint16_t bank, std::uint16_t place, const void* source, std::size_t count,
                           std::size_t size) {
    if (count == 0) return;
    storeBank(bank);
    bankStores += count - 1;
    const std::size_t at = place & 0x7fff;
    std::size_t length = count * size;
    if (length > kBankBytes - at) length = kBankBytes - at;
    noteWrite(at, length);
    std::memcpy(window + at, source, length);
    dirtyBanks |= windowBit;
    windowStores += count;
    if (!windowMapped()) droppedStores += count;
}

std::size_t VideoMemory::openRun(std::uint16_t bank, std::uint16_t place, std::size_t count, std::uint8_t** at) {
    if (count == 0) return 0;
    storeBank(bank);
    bankStores += count - 1;
    const std::size_t start = place & 0x7fff;
    const std::size_t length = count < kBankBytes - start ? count : kBankBytes - start;
    noteWrite(start, length);
    dirtyBanks |= windowBit;
    windowStores += count;
    if (!windowMapped()) droppedStores += count;
    *at = &window[start].value;
    return length;
}

void VideoMemory::fillWords(std::uint16_t place, std::uint16_t value, std::size_t count) {
    const std::size_t at = place & 0x7fff;
    std::size_t words = count;
    if (words > (kBankBytes - at) / 2) words = (kBankBytes - at) / 2;
    const bool wholeBank = at == 0 && words == kBankBytes / 2 && windowBit != kSinkBit;
    if (value == 0 && wholeBank) {
        // A clean bank is zero already; a dirty one is zeroed when it is
        // read, or where the stores that follow do not cover it.
        if (dirtyBanks & windowBit) {
            staleBanks |= windowBit;
            freshSpans[bankRegister] = {};
        }
    } else {
        noteWrite(at, 2 * words);
        if ((value & 0xff) == (value >> 8)) {
            std::memset(window + at, value & 0xff, 2 * words);
        } else {
            for (std::size_t i = 0; i < words; ++i) {
                window[at + 2 * i] = static_cast<std::uint8_t>(value);
                window[at + 2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
            }
        }
        dirtyBanks |= windowBit;
    }
    windowStores += count;
    if (!windowMapped()) droppedStores += count;
}

}  // namespace pc98
