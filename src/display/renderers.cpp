// Pixel data from the chunks to the 256-colour plane, one renderer per colour
// depth. Rows arrive bottom row first; the draw cursor in `viewer` carries the
// position from pass to pass.
#include <cstdint>

#include "app/viewer_state.h"
#include "display/screen.h"
#include "platform/hardware.h"

namespace {

constexpr std::int32_t WINDOW_MASK = 0x7fff;
constexpr std::int32_t LAST_DWORD_PLACE = 0x7ffc;  // a dword from here on stays in the bank

// Bytes of this pass that the fill really delivered: nothing past them is
// picture data, whatever the chunks still hold.
std::int32_t deliveredBytes(std::int16_t chunkCount)
{
    std::int32_t all = chunkCount > 0 ? std::int32_t{chunkCount} * IMAGE_CHUNK_BYTES : 0;
    if (viewer.loadedBytes < 0) return 0;
    return viewer.loadedBytes < all ? viewer.loadedBytes : all;
}

// The delivered bytes that lie in the next chunk.
std::int32_t takeChunkBytes(std::int32_t& left)
{
    std::int32_t bytes = left < IMAGE_CHUNK_BYTES ? left : IMAGE_CHUNK_BYTES;
    left -= bytes;
    return bytes;
}

// Columns of a row that are drawn: inside the picture and left of x = 640.
int visibleColumns(std::int16_t x0, std::int16_t width)
{
    int right = SCREEN_WIDTH - x0;
    return width < right ? width : right;
}

std::int32_t linearOffset(int x, int y) { return std::int32_t{y} * SCREEN_WIDTH + x; }

void storePixel(std::int32_t offset, std::uint8_t colour)
{
    storeBankRegister(static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15));
    storeWindowByte(static_cast<std::uint16_t>(offset & WINDOW_MASK), colour);
}

void finishPass(int column, int row)
{
    viewer.drawColumn = static_cast<std::int16_t>(column);
    viewer.drawRow = static_cast<std::int16_t>(row);
    if (row < 0) viewer.pictureDone = 1;
}

}  // namespace

void loadGreyPalette()
{
    for (int i = 0; i < 256; ++i) {
        int v = i / viewer.paletteDivisor;
        setPaletteEntry(i, v, v, v);
    }
}

void renderDepth1(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    int column = viewer.drawColumn;
    int row = viewer.drawRow;
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (row >= 0 && p < end) {
            int bytes = end - p < 4 ? static_cast<int>(end - p) : 4;
            int pixels = bytes * 8;
            int drawn = limit - column;
            if (drawn > pixels) drawn = pixels;
            std::int32_t offset = linearOffset(x0 + column, y0 + row);
            for (int k = 0; k < drawn; ++k) storePixel(offset + k, (p[k >> 3] >> (7 - (k & 7))) & 1);
            column += pixels;
            p += bytes;
            if (column >= width) {
                column = 0;
                --row;
            }
        }
    }
    finishPass(column, row);
}

void renderDepth4(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    int column = viewer.drawColumn;
    int row = viewer.drawRow;
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (row >= 0 && p < end) {
            int bytes = end - p < 4 ? static_cast<int>(end - p) : 4;
            int pixels = bytes * 2;
            int drawn = limit - column;
            if (drawn > pixels) drawn = pixels;
            // Pixel k of the group lies at offset + k, in its own bank.
            std::int32_t offset = linearOffset(x0 + column, y0 + row);
            for (int k = 0; k < drawn; ++k) {
                std::uint8_t byte = p[k >> 1];
                storePixel(offset + k, (k & 1) ? (byte & 0x0f) : (byte >> 4));
            }
            column += pixels;
            p += bytes;
            if (column >= width) {
                column = 0;
                --row;
            }
        }
    }
    finishPass(column, row);
}

void renderDepth8(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    int column = viewer.drawColumn;
    int row = viewer.drawRow;
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (row >= 0 && p < end) {
            int bytes = end - p < 4 ? static_cast<int>(end - p) : 4;
            std::int32_t offset = linearOffset(x0 + column, y0 + row);
            std::int32_t place = offset & WINDOW_MASK;
            if (bytes == 4 && column + 4 <= limit && place <= LAST_DWORD_PLACE) {
                storeBankRegister(static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15));
                storeWindowDword(static_cast<std::uint16_t>(place),
                                 std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
            } else {
                // Crosses the picture's width, the right edge or a bank: pad
                // bytes and columns past x = 639 stay undrawn.
                int drawn = limit - column;
                if (drawn > bytes) drawn = bytes;
                for (int k = 0; k < drawn; ++k) storePixel(offset + k, p[k]);
            }
            column += bytes;
            p += bytes;
            if (column >= width) {
                column = 0;
                --row;
            }
        }
    }
    finishPass(column, row);
}

void renderDepth24(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    int column = viewer.drawColumn;
    int row = viewer.drawRow;
    PixelCarry carry = viewer.pixelCarry;
    const int limit = visibleColumns(x0, width);
    const int pad = (4 - ((3 * width) & 3)) & 3;
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (row >= 0) {
            if (carry.padToSkip > 0) {
                int skip = end - p < carry.padToSkip ? static_cast<int>(end - p) : carry.padToSkip;
                p += skip;
                carry.padToSkip = static_cast<std::int16_t>(carry.padToSkip - skip);
                if (carry.padToSkip > 0) break;
            }
            if (carry.byteCount == 0 && end - p >= 3) {
                // The whole pixels of this row that lie in this chunk.
                int run = column < width ? width - column : 1;
                int inChunk = static_cast<int>((end - p) / 3);
                if (run > inChunk) run = inChunk;
                int drawn = limit - column < run ? limit - column : run;
                if (drawn < 0) drawn = 0;
                const int y = y0 + row;
                for (int i = 0; i < drawn; ++i, p += 3)
                    putPixel(static_cast<std::int16_t>(x0 + column + i), static_cast<std::int16_t>(y),
                             static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3));
                p += 3 * (run - drawn);  // columns past x = 639
                column += run;
            } else {
                // A pixel split between two chunks, or cut by the end of the
                // data: what there is waits for the rest.
                std::uint8_t b[3] = {carry.bytes[0], carry.bytes[1], 0};
                int have = carry.byteCount;
                while (have < 3 && p < end) b[have++] = *p++;
                if (have < 3) {
                    carry.bytes[0] = b[0];
                    carry.bytes[1] = b[1];
                    carry.byteCount = static_cast<std::int16_t>(have);
                    break;
                }
                carry.byteCount = 0;
                if (column < limit)
                    putPixel(static_cast<std::int16_t>(x0 + column), static_cast<std::int16_t>(y0 + row),
                             static_cast<std::uint8_t>((b[0] + b[1] + b[2]) / 3));
                ++column;
            }
            if (column >= width) {
                column = 0;
                --row;
                carry.padToSkip = static_cast<std::int16_t>(pad);
            }
        }
    }
    viewer.pixelCarry = carry;
    finishPass(column, row);
}

void drawLoadedData()
{
    // A pass that starts at the picture's first pixel takes nothing over:
    // a carry left there belongs to an earlier picture.
    int startRow = (viewer.imageHeight > viewer.screenLines ? viewer.screenLines : viewer.imageHeight) - 1;
    if (viewer.drawColumn == 0 && viewer.drawRow == startRow) viewer.pixelCarry = {};
    if (viewer.tileStartColumn == 0 && viewer.tileStartRow == startRow) viewer.tileStartCarry = {};

    Renderer renderer;
    switch (viewer.bitsPerPixel) {
    case 1: renderer = renderDepth1; break;
    case 4: renderer = renderDepth4; break;
    case 8: renderer = renderDepth8; break;
    case 24:
        loadGreyPalette();
        renderer = renderDepth24;
        break;
    default: return;  // other depths draw nothing
    }
    placePicture(viewer.layout, viewer.imageWidth, viewer.imageHeight, viewer.screenLines, viewer.chunkCount,
                 viewer.chunkTable, renderer);
}
