#include "viewer/display/pixel_loops.h"

#include <cstdlib>
#include <cstring>

#include "viewer/display/pixel_loops_x86.h"
#include "viewer/display/plain_pixel_loops.h"

namespace {

void bitLoopPlain(const std::uint8_t* p, int n, std::uint8_t* out) { bitLoop(p, n, out); }
void nibbleLoopPlain(const std::uint8_t* p, int n, std::uint8_t* out) { nibbleLoop(p, n, out); }
void greyLoopPlain(const std::uint8_t* p, int n, std::uint8_t* out) { greyLoop(p, n, out); }

constexpr PixelLoops PLAIN{"plain", bitLoopPlain, nibbleLoopPlain, greyLoopPlain};

// Chosen at the first picture, not at start-up: a run that only prints
// needs none.
PixelLoops& selected()
{
    static PixelLoops loops = pixelLoopsFor(std::getenv("PIXVU_PIXEL_LOOPS"));
    return loops;
}

// Pixel `index` of packed data, one at a time: the ends of a run that do
// not fill a byte.
template <int PIXEL_BITS>
std::uint8_t packedPixel(const std::uint8_t* p, int index)
{
    constexpr int PER_BYTE = 8 / PIXEL_BITS;
    int shift = 8 - PIXEL_BITS * (index % PER_BYTE + 1);
    return static_cast<std::uint8_t>((p[index / PER_BYTE] >> shift) & ((1 << PIXEL_BITS) - 1));
}

// A run split into the pixels before the first whole byte, the whole
// bytes (to `wholeBytes`) and the pixels after them.
template <int PIXEL_BITS>
void unpackRun(const std::uint8_t* p, int first, int count, std::uint8_t* colours,
               void (*wholeBytes)(const std::uint8_t*, int, std::uint8_t*))
{
    constexpr int PER_BYTE = 8 / PIXEL_BITS;
    int end = first + count;
    int i = first;
    for (; i < end && i % PER_BYTE != 0; ++i) *colours++ = packedPixel<PIXEL_BITS>(p, i);
    int bytes = (end - i) / PER_BYTE;
    if (bytes > 0) {
        wholeBytes(p + i / PER_BYTE, bytes, colours);
        colours += bytes * PER_BYTE;
        i += bytes * PER_BYTE;
    }
    for (; i < end; ++i) *colours++ = packedPixel<PIXEL_BITS>(p, i);
}

}  // namespace

std::vector<PixelLoops> runnablePixelLoops()
{
    std::vector<PixelLoops> sets{PLAIN};
#if defined(__x86_64__)
    addX86PixelLoops(sets);
#endif
    return sets;
}

PixelLoops pixelLoopsFor(const char* setting)
{
    if (setting != nullptr && std::strcmp(setting, "plain") == 0) return PLAIN;
    return runnablePixelLoops().back();
}

const PixelLoops& selectedPixelLoops() { return selected(); }
void selectPixelLoops(const PixelLoops& loops) { selected() = loops; }

void unpackBitPixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours)
{
    unpackRun<1>(p, first, count, colours, selected().bits);
}

void unpackNibblePixels(const std::uint8_t* p, int first, int count, std::uint8_t* colours)
{
    unpackRun<4>(p, first, count, colours, selected().nibbles);
}

void greyPixels(const std::uint8_t* p, int pixels, std::uint8_t* greys) { selected().greys(p, pixels, greys); }
