#pragma once
// The renderers' innermost loops: where the time of a picture goes. The plain
// loops are the definition and build everywhere (plain_pixel_loops.h); on
// x86-64 vector variants of them (pixel_loops_x86.cpp) are chosen once, at
// the first call, by what the processor can run.
// PIXVU_PIXEL_LOOPS=plain in the environment keeps the plain ones.
#include <cstdint>
#include <vector>

#include "viewer/display/pixel_loop_set.h"

// The colours of pixels `first` .. `first` + `count` - 1 of packed 1-bit
// or 4-bit data, from the high bits of each byte down, and the grey of
// each of `count` 24-bit pixels (the sum of its three bytes / 3). Exactly
// `count` bytes are written: they go straight into video memory.
void unpackBitPixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void unpackNibblePixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours);
void greyPixels(const std::uint8_t* p, int count, std::uint8_t* greys);

// The sets this processor can run, plain first, best last; the one a
// setting of PIXVU_PIXEL_LOOPS asks for (null: none); and the one the
// functions above use. For tests: selectPixelLoops makes `loops` the one.
std::vector<PixelLoops> runnablePixelLoops();
PixelLoops pixelLoopsFor(const char* setting);
const PixelLoops& selectedPixelLoops();
void selectPixelLoops(const PixelLoops& loops);
