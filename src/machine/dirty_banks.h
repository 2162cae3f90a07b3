#pragma once
#include <cstdint>

namespace pc98 {

// The banks of video memory written since they were last zeroed, one bit a
// bank and bit 16 for the sink and the slack. What it buys: zeroing a clean
// bank, or reading it out for the screen, touches none of its pages.
class DirtyBanks {
public:
    static constexpr std::uint32_t kSinkBit = 1u << 16;
    static constexpr std::uint32_t kAll = (kSinkBit << 1) - 1;

    void mark(std::uint32_t bit) { bits_ |= bit; }
    // A word or dword at a bank's last bytes reaches into the next one.
    void markWithNext(std::uint32_t bit) { bits_ |= bit | (bit << 1 & kAll); }
    void markAll() { bits_ = kAll; }
    void clean(std::uint32_t bit) { bits_ &= ~bit; }
    void cleanAll() { bits_ = 0; }
    bool dirty(std::uint32_t bit) const { return (bits_ & bit) != 0; }

private:
    std::uint32_t bits_ = 0;
};

}  // namespace pc98
