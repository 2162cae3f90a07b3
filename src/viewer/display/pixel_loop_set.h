#pragma once
// One set of the renderers' innermost loops, over whole bytes (1- and 4-bit)
// or whole pixels (24-bit); pixel_loops.h adds the ends of a run that do not
// fill a byte.
#include <cstdint>

struct PixelLoops {
    const char* name;  // "plain", "avx2", "avx512"
    void (*bits)(const std::uint8_t* p, int bytes, std::uint8_t* colours);
    void (*nibbles)(const std::uint8_t* p, int bytes, std::uint8_t* colours);
    void (*greys)(const std::uint8_t* p, int pixels, std::uint8_t* greys);
};
