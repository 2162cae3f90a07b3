#include "machine/video_memory.h"

#include <cstring>

namespace pc98 {

void VideoMemory::reset() {
    for (std::uint16_t bank = 0; bank < kBankCount; ++bank)
        if (dirty.dirty(1u << bank)) std::memset(&bytes[bank * kBankBytes], 0, kBankBytes);
    if (dirty.dirty(DirtyBanks::kSinkBit)) {
        std::memset(&bytes[kVideoBytes], 0, kWindowSlack);
        std::memset(sink, 0, kSinkBytes);
    }
    dirty.cleanAll();
    storeBank(0);
}

void VideoMemory::copyOut(std::uint8_t* out, std::size_t count) const {
    if (count > kVideoBytes) count = kVideoBytes;
    for (std::size_t at = 0; at < count; at += kBankBytes) {
        const std::size_t bytesHere = count - at < kBankBytes ? count - at : kBankBytes;
        if (dirty.dirty(1u << (at / kBankBytes))) std::memcpy(out + at, bytes + at, bytesHere);
        else std::memset(out + at, 0, bytesHere);
    }
}

void VideoMemory::fillWords(std::uint16_t place, std::uint16_t value, std::size_t count) {
    const std::size_t at = place & 0x7fff;
    std::size_t words = count;
    if (words > (kBankBytes - at) / 2) words = (kBankBytes - at) / 2;
    if (value == 0 && at == 0 && words == kBankBytes / 2 && windowBit != DirtyBanks::kSinkBit) {
        if (dirty.dirty(windowBit)) std::memset(window, 0, kBankBytes);
        dirty.clean(windowBit);
        return;
    }
    dirty.mark(windowBit);
    if ((value & 0xff) == (value >> 8)) {
        std::memset(window + at, value & 0xff, 2 * words);
        return;
    }
    for (std::size_t i = 0; i < words; ++i) {
        window[at + 2 * i] = static_cast<std::uint8_t>(value);
        window[at + 2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
}

}  // namespace pc98
