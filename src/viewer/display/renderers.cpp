// Pixel data from the chunks to the 256-colour plane, one renderer per colour
// depth (16 and 32 bits in masked_renderers.cpp), over the one walk of
// chunk_walk.h.
#include <cstdint>
#include <cstring>

#include "viewer/state/viewer_state.h"
#include "viewer/display/chunk_walk.h"
#include "viewer/display/pixel_loops.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"

namespace {

// 1 and 4 bits: groups of 4 bytes, the pixels of a byte from its high bits
// down, unpacked straight into the window bank by bank.
template <int PIXEL_BITS>
struct PackedPixels {
    static constexpr int UNIT_BYTES = 4;
    static constexpr int UNIT_PIXELS = 32 / PIXEL_BITS;
    static constexpr CutUnit CUT = CutUnit::DRAWN;
    void store(std::int32_t offset, const std::uint8_t* p, int count) const
    {
        storeLine(offset, count, [p](std::uint8_t* into, int first, int n) {
            if constexpr (PIXEL_BITS == 1) unpackBitPixels(p, first, n, into);
            else unpackNibblePixels(p, first, n, into);
        });
    }
};

// 8 bits: groups of 4 bytes, one dword store each after the bank of its
// first pixel; a group cut by the right edge or the data's end, or across
// a bank, byte by byte.
struct BytePixels {
    static constexpr int UNIT_BYTES = 4;
    static constexpr int UNIT_PIXELS = 4;
    static constexpr CutUnit CUT = CutUnit::DRAWN;
    void store(std::int32_t offset, const std::uint8_t* p, int count) const
    {
        // Most rows: whole groups, all in one bank.
        if (count % 4 == 0 && count > 0 && placeOf(offset) <= BANK_BYTES - count) {
            storeGroupRun(bankOf(offset), placeOf(offset), p, count / 4);
            return;
        }
        storeCut(offset, p, count);
    }
    // Out of line: the row walk stays small.
    [[gnu::noinline]] static void storeCut(std::int32_t offset, const std::uint8_t* p, int count)
    {
        for (int done = 0; done < count;) {
            const std::int32_t place = placeOf(offset + done);
            if (count - done >= 4 && place <= LAST_DWORD_PLACE) {
                int groups = (count - done) / 4;
                if (groups > (LAST_DWORD_PLACE - place) / 4 + 1) groups = (LAST_DWORD_PLACE - place) / 4 + 1;
                storeGroupRun(bankOf(offset + done), placeOf(offset + done), p + done, groups);
                done += 4 * groups;
            } else {
                const int bytes = count - done < 4 ? count - done : 4;
                const std::uint8_t* from = p + done;
                storeLine(offset + done, bytes,
                          [from](std::uint8_t* into, int first, int n) { std::memcpy(into, from + first, n); });
                done += bytes;
            }
        }
    }
};

// 24 bits: one pixel of 3 bytes each, shown as the grey of their sum / 3,
// rows padded to 4 bytes; a pixel split between chunks is carried over.
struct GreyPixels {
    static constexpr int UNIT_BYTES = 3;
    static constexpr int UNIT_PIXELS = 1;
    static constexpr CutUnit CUT = CutUnit::CARRIED;
    void store(std::int32_t offset, const std::uint8_t* p, int count) const
    {
        storeLine(offset, count, [p](std::uint8_t* into, int first, int n) { greyPixels(p + 3 * first, n, into); });
    }
};

}  // namespace

void loadGreyPalette()
{
    PortWrite writes[4 * 256];
    for (int i = 0; i < 256; ++i) {
        int v = paletteLevel(static_cast<std::uint8_t>(i));
        paletteEntryWrites(writes + 4 * i, i, v, v, v);
    }
    outPorts(writes, 4 * 256);
}

void renderDepth1(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, PackedPixels<1>{});
}

void renderDepth4(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, PackedPixels<4>{});
}

void renderDepth8(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, BytePixels{});
}

void renderDepth24(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    const int pad = (4 - ((3 * width) & 3)) & 3;
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, GreyPixels{}, pad);
}

void drawLoadedData()
{
    // A pass that starts at the picture's first pixel takes nothing over:
    // a carry left there belongs to an earlier picture.
    const int first = startRow();
    if (viewer.drawColumn == 0 && viewer.drawRow == first) viewer.pixelCarry = {};
    if (viewer.tileStartColumn == 0 && viewer.tileStartRow == first) viewer.tileStartCarry = {};
    if (viewer.formatUndrawn == 1) return;  // data the program cannot draw: the screen stays blank

    Renderer renderer;
    switch (viewer.bitsPerPixel) {
    case 1: renderer = renderDepth1; break;
    case 4: renderer = renderDepth4; break;
    case 8: renderer = renderDepth8; break;
    case 24:
        loadGreyPalette();
        renderer = renderDepth24;
        break;
    case 16:
    case 32:
        loadGreyPalette();
        prepareGreyTables(viewer.bitsPerPixel == 16);
        renderer = viewer.bitsPerPixel == 16 ? renderDepth16 : renderDepth32;
        break;
    default: return;  // other depths draw nothing
    }
    // A top-down picture is laid out by its height as any other.
    int rows = pictureRows();
    auto height = static_cast<std::int16_t>(rows > INT16_MAX ? INT16_MAX : rows);
    placePicture(viewer.layout, viewer.imageWidth, height, viewer.screenLines, viewer.chunkCount, viewer.chunkTable,
                 renderer);
}
