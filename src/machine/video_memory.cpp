#include "machine/video_memory.h"

#include <cstring>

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

void VideoMemory::zeroDirtyBanks() {
    for (std::uint16_t bank = 0; bank < kBankCount; ++bank)
        if (dirtyBanks & 1u << bank) std::memset(&bytes[bank * kBankBytes], 0, kBankBytes);
    if (dirtyBanks & kSinkBit) {
        std::memset(&bytes[kVideoBytes], 0, kWindowSlack);
        sink.fill(VideoByte{0});
    }
    dirtyBanks = 0;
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
    dirtyBanks |= windowBit;
    windowStores += count;
    if (!windowMapped()) droppedStores += count;
    *at = &window[start].value;
    return count < kBankBytes - start ? count : kBankBytes - start;
}

void VideoMemory::fillWords(std::uint16_t place, std::uint16_t value, std::size_t count) {
    const std::size_t at = place & 0x7fff;
    std::size_t words = count;
    if (words > (kBankBytes - at) / 2) words = (kBankBytes - at) / 2;
    const bool wholeBank = at == 0 && words == kBankBytes / 2 && windowBit != kSinkBit;
    if (value == 0 && wholeBank) {
        // A bank zeroed whole is clean, and one that is clean is zero already.
        if (dirtyBanks & windowBit) std::memset(window, 0, kBankBytes);
        dirtyBanks &= ~windowBit;
    } else if ((value & 0xff) == (value >> 8)) {
        std::memset(window + at, value & 0xff, 2 * words);
        dirtyBanks |= windowBit;
    } else {
        for (std::size_t i = 0; i < words; ++i) {
            window[at + 2 * i] = static_cast<std::uint8_t>(value);
            window[at + 2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        dirtyBanks |= windowBit;
    }
    windowStores += count;
    if (!windowMapped()) droppedStores += count;
}

}  // namespace pc98
