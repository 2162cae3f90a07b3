#pragma once
// The renderers' innermost loops: where the time of a picture goes. The plain
// loops are the definition and build everywhere; on x86-64 vector variants of
// them are chosen once, at the first call, by what the processor can run.
// PIXVU_PIXEL_LOOPS=plain in the environment keeps the plain ones.
#include <cstdint>
#include <vector>

// The colours of pixels `first` .. `first` + `count` - 1 of packed 1-bit
// or 4-bit data, from the high bits of each byte down, and the grey of
// each of `count` 24-bit pixels (the sum of its three bytes / 3). Exactly
// `count` bytes are written: they go straight into video memory.
void unpackBitPixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void unpackNibblePixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void greyPixels(const std::uint8_t* p, int count, std::uint8_t* greys);

// One set of the loops over whole bytes (1- and 4-bit) or whole pixels
// (24-bit); the functions above add the ends of a run that do not fill a byte.
struct PixelLoops {
    const char* name;  // "plain", "avx2", "avx512"
    void (*bits)(const std::uint8_t* p, int bytes, std::uint8_t* colours);
    void (*nibbles)(const std::uint8_t* p, int bytes, std::uint8_t* colours);
    void (*greys)(const std::uint8_t* p, int pixels, std::uint8_t* greys);
};

// The sets this processor can run, plain first, best last; the one a
// setting of PIXVU_PIXEL_LOOPS asks for (null: none); and the one the
// functions above use. For tests: selectPixelLoops makes `loops` the one.
std::vector<PixelLoops> runnablePixelLoops();
PixelLoops pixelLoopsFor(const char* setting);
const PixelLoops& selectedPixelLoops();
void selectPixelLoops(const PixelLoops& loops);
