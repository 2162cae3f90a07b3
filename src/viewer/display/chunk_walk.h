#pragma once
// The one walk over the loaded chunks that every renderer shares: the draw
// cursor in `viewer`, the rows bottom row first (top row first for a
// top-down picture), their pad and a unit cut by a chunk's end, each depth
// only converting a run of its pixels into the window, bank by bank.
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"

inline constexpr std::int32_t WINDOW_MASK = 0x7fff;
inline constexpr int BANK_BYTES = 0x8000;
inline constexpr std::int32_t LAST_DWORD_PLACE = 0x7ffc;  // a dword from here on stays in the bank

// Bytes of this pass that the fill really delivered: nothing past them is
// picture data, whatever the chunks still hold.
inline std::int32_t deliveredBytes(std::int16_t chunkCount)
{
    std::int32_t all = chunkCount > 0 ? std::int32_t{chunkCount} * IMAGE_CHUNK_BYTES : 0;
    if (viewer.loadedBytes < 0) return 0;
    return viewer.loadedBytes < all ? viewer.loadedBytes : all;
}

// The delivered bytes that lie in the next chunk.
inline std::int32_t takeChunkBytes(std::int32_t& left)
{
    std::int32_t bytes = left < IMAGE_CHUNK_BYTES ? left : IMAGE_CHUNK_BYTES;
    left -= bytes;
    return bytes;
}

// Columns of a row that are drawn: inside the picture and left of x = 640.
inline int visibleColumns(std::int16_t x0, std::int16_t width)
{
    int right = SCREEN_WIDTH - x0;
    return width < right ? width : right;
}

inline std::int32_t linearOffset(int x, int y) { return std::int32_t{y} * SCREEN_WIDTH + x; }

// Rows of the picture: a top-down picture gives its height negated.
inline int pictureRows() { return viewer.topDown == 1 ? -viewer.imageHeight : viewer.imageHeight; }

// Where the first stored row is drawn, and the draw row counts down from.
inline int startRow()
{
    int rows = pictureRows();
    return (rows > viewer.screenLines ? viewer.screenLines : rows) - 1;
}

// The screen line of picture row `row`, and the step from one stored row's
// line to the next one's: stored rows go up the screen from the start row,
// or down it from the picture's top when the picture is stored top-down.
inline int lineOf(std::int16_t y0, int row) { return viewer.topDown == 1 ? y0 + startRow() - row : y0 + row; }
inline int lineStep() { return viewer.topDown == 1 ? 1 : -1; }

inline std::uint16_t bankOf(std::int32_t offset) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15); }
inline std::uint16_t placeOf(std::int32_t offset) { return static_cast<std::uint16_t>(offset & WINDOW_MASK); }

// Pixels 0 .. count - 1 of a line from `offset` on, each after its bank:
// one run per bank, split where the line crosses into the next one, its
// colours written into the window by `fill`(where, first pixel, count).
template <typename Fill>
void storeLine(std::int32_t offset, int count, Fill fill)
{
    for (int done = 0; done < count;) {
        int piece = BANK_BYTES - placeOf(offset + done);
        if (piece > count - done) piece = count - done;
        std::uint8_t* at;
        piece = openPixelRun(bankOf(offset + done), placeOf(offset + done), piece, &at);
        fill(at, done, piece);
        done += piece;
    }
}

// What the data of a depth is made of: units of UNIT_BYTES bytes that hold
// UNIT_PIXELS pixels each, a row being the whole units that cover its width
// (at least one), then `pad` bytes. A unit cut by the end of a chunk is drawn
// as far as it goes (the next chunk starts a new one), dropped, or carried
// over to the next chunk.
enum class CutUnit { DRAWN, DROPPED, CARRIED };

// The one walk over the loaded chunks for every depth: the draw cursor, the
// rows, their pad and the carried unit. Each depth only converts a run of
// its pixels: `depth.store(offset, p, count)` stores pixels 0 .. count - 1
// of the units from `p` on at `offset` on.
template <typename Depth>
void walkLoadedData(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                    std::uint8_t* const* chunkTable, const Depth& depth, int pad = 0)
{
    constexpr int UNIT_BYTES = Depth::UNIT_BYTES;
    constexpr int UNIT_PIXELS = Depth::UNIT_PIXELS;
    constexpr bool CARRIES = Depth::CUT == CutUnit::CARRIED;
    static_assert(!CARRIES || (UNIT_BYTES <= 3 && UNIT_PIXELS == 1), "the carry holds two bytes of one pixel");
    int column = viewer.drawColumn;
    int row = viewer.drawRow;
    std::int32_t rowStart = linearOffset(x0, lineOf(y0, row));  // the offset of the row's first pixel
    const std::int32_t rowStep = lineStep() * SCREEN_WIDTH;
    PixelCarry carry = viewer.pixelCarry;
    const int limit = visibleColumns(x0, width);
    // Of `pixels` pixels from `column` on, those left of the limit.
    auto drawnOf = [&](int pixels) {
        int drawn = limit - column;
        return drawn < 0 ? 0 : drawn < pixels ? drawn : pixels;
    };
    // A row from its first column on: its units, their bytes, and the pixels drawn.
    const int rowUnits = width > UNIT_PIXELS ? (width + UNIT_PIXELS - 1) / UNIT_PIXELS : 1;
    const std::int32_t rowBytes = std::int32_t{rowUnits} * UNIT_BYTES;
    const int rowDrawn = limit < 0 ? 0 : limit < rowUnits * UNIT_PIXELS ? limit : rowUnits * UNIT_PIXELS;
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        if constexpr (!CARRIES) {
            // Whole rows that lie in this chunk, one after the other: what
            // the steps below do for them, without their questions.
            if (column == 0) {
                while (row >= 0 && end - p >= rowBytes) {
                    depth.store(rowStart, p, rowDrawn);
                    p += rowBytes;
                    --row;
                    rowStart += rowStep;
                }
            }
        }
        while (row >= 0 && p < end) {
            if constexpr (CARRIES) {
                if (carry.padToSkip > 0) {
                    int skip = end - p < carry.padToSkip ? static_cast<int>(end - p) : carry.padToSkip;
                    p += skip;
                    carry.padToSkip = static_cast<std::int16_t>(carry.padToSkip - skip);
                    if (carry.padToSkip > 0) break;
                    continue;
                }
            }
            const int whole = static_cast<int>((end - p) / UNIT_BYTES);
            if (whole > 0 && (!CARRIES || carry.byteCount == 0)) {
                // The whole units left of this row in this chunk; the
                // columns past x = 639 are taken and not drawn.
                int units = (width - column + UNIT_PIXELS - 1) / UNIT_PIXELS;
                if (units < 1) units = 1;
                if (units > whole) units = whole;
                depth.store(rowStart + column, p, drawnOf(units * UNIT_PIXELS));
                column += units * UNIT_PIXELS;
                p += units * UNIT_BYTES;
            } else if constexpr (Depth::CUT == CutUnit::DRAWN) {
                // A unit cut by the end of the data: the pixels it holds.
                const int bytes = static_cast<int>(end - p);
                const int pixels = bytes * UNIT_PIXELS / UNIT_BYTES;
                depth.store(rowStart + column, p, drawnOf(pixels));
                column += pixels;
                p += bytes;
            } else if constexpr (Depth::CUT == CutUnit::DROPPED) {
                break;
            } else {
                // A pixel split between two chunks, or cut by the end of the
                // data: what there is waits for the rest.
                std::uint8_t b[3] = {carry.bytes[0], carry.bytes[1], 0};
                int have = carry.byteCount;
                while (have < UNIT_BYTES && p < end) b[have++] = *p++;
                if (have < UNIT_BYTES) {
                    carry.bytes[0] = b[0];
                    carry.bytes[1] = b[1];
                    carry.byteCount = static_cast<std::int16_t>(have);
                    break;
                }
                carry.byteCount = 0;
                depth.store(rowStart + column, b, drawnOf(UNIT_PIXELS));
                column += UNIT_PIXELS;
            }
            if (column >= width) {
                column = 0;
                --row;
                rowStart += rowStep;
                if constexpr (CARRIES) carry.padToSkip = static_cast<std::int16_t>(pad);
            }
        }
    }
    if constexpr (CARRIES) viewer.pixelCarry = carry;
    viewer.drawColumn = static_cast<std::int16_t>(column);
    viewer.drawRow = static_cast<std::int16_t>(row);
    if (row < 0) viewer.pictureDone = 1;
}
