#pragma once
// The x86-64 vector variants of the pixel loops (AVX2, AVX-512), built on
// x86-64 alone.
#include <vector>

#include "viewer/display/pixel_loop_set.h"

#if defined(__x86_64__)
// Appends the sets this processor can run, best last.
void addX86PixelLoops(std::vector<PixelLoops>& sets);
#endif
