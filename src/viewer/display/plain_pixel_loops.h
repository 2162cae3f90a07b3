#pragma once
// The plain loops: the definition of what every set of pixel loops writes,
// and the tails of the vector ones.
#include <cstdint>

// Whole bytes: `bytes` of them from `p`, eight or two pixels each.
inline void bitLoop(const std::uint8_t* __restrict p, int bytes, std::uint8_t* __restrict colours)
{
    for (int i = 0; i < bytes; ++i) {
        unsigned b = p[i];
        for (int k = 0; k < 8; ++k) colours[8 * i + k] = static_cast<std::uint8_t>((b >> (7 - k)) & 1);
    }
}

inline void nibbleLoop(const std::uint8_t* __restrict p, int bytes, std::uint8_t* __restrict colours)
{
    for (int i = 0; i < bytes; ++i) {
        unsigned b = p[i];
        colours[2 * i] = static_cast<std::uint8_t>(b >> 4);
        colours[2 * i + 1] = static_cast<std::uint8_t>(b & 0x0f);
    }
}

// Whole pixels: the grey of each, the sum of its three bytes / 3.
inline void greyLoop(const std::uint8_t* __restrict p, int pixels, std::uint8_t* __restrict greys)
{
    for (int i = 0; i < pixels; ++i) {
        unsigned sum = unsigned{p[3 * i]} + p[3 * i + 1] + p[3 * i + 2];
        greys[i] = static_cast<std::uint8_t>(sum / 3);
    }
}
