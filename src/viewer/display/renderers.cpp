// Pixel data from the chunks to the 256-colour plane, one renderer per colour
// depth. Rows arrive bottom row first, or top row first for a top-down
// picture; the draw cursor in `viewer` carries the position from pass to pass.
#include <bit>
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/pixel_loops.h"
#include "viewer/display/screen.h"
#include "platform/hardware.h"

namespace {

constexpr std::int32_t WINDOW_MASK = 0x7fff;
constexpr int BANK_BYTES = 0x8000;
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

// Rows of the picture: a top-down picture gives its height negated.
int pictureRows() { return viewer.topDown == 1 ? -viewer.imageHeight : viewer.imageHeight; }

// Where the first stored row is drawn, and the draw row counts down from.
int startRow()
{
    int rows = pictureRows();
    return (rows > viewer.screenLines ? viewer.screenLines : rows) - 1;
}

// The screen line of picture row `row`, and the step from one stored row's
// line to the next one's: stored rows go up the screen from the start row,
// or down it from the picture's top when the picture is stored top-down.
int lineOf(std::int16_t y0, int row) { return viewer.topDown == 1 ? y0 + startRow() - row : y0 + row; }
int lineStep() { return viewer.topDown == 1 ? 1 : -1; }

// The bytes of a group cut short by the end of the data as one number, its
// first byte highest.
std::uint32_t groupBits(const std::uint8_t* p, int bytes)
{
    std::uint32_t bits = 0;
    for (int b = 0; b < bytes; ++b) bits |= std::uint32_t{p[b]} << (24 - 8 * b);
    return bits;
}

std::uint16_t bankOf(std::int32_t offset) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15); }
std::uint16_t placeOf(std::int32_t offset) { return static_cast<std::uint16_t>(offset & WINDOW_MASK); }

void storePixel(std::int32_t offset, std::uint8_t colour)
{
    storeBankRegister(bankOf(offset));
    storeWindowByte(placeOf(offset), colour);
}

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

void finishPass(int column, int row)
{
    viewer.drawColumn = static_cast<std::int16_t>(column);
    viewer.drawRow = static_cast<std::int16_t>(row);
    if (row < 0) viewer.pictureDone = 1;
}

// Where a pass stands: the column in the stored row, the stored row (down
// to -1 when the picture is done) and the offset of that row's first pixel.
struct DrawCursor {
    int column;
    int row;
    std::int32_t rowStart;
    std::int32_t rowStep;
    int width;

    DrawCursor(std::int16_t x0, std::int16_t y0, std::int16_t pictureWidth)
        : column(viewer.drawColumn), row(viewer.drawRow), rowStart(linearOffset(x0, lineOf(y0, viewer.drawRow))),
          rowStep(lineStep() * SCREEN_WIDTH), width(pictureWidth) {}

    // Past the row's last column, the next stored row begins.
    void nextRowIfDone()
    {
        if (column < width) return;
        column = 0;
        --row;
        rowStart += rowStep;
    }
    void finish() const { finishPass(column, row); }
};

}  // namespace

void loadGreyPalette()
{
    for (int i = 0; i < 256; ++i) {
        int v = paletteLevel(static_cast<std::uint8_t>(i));
        setPaletteEntry(i, v, v, v);
    }
}

namespace {

// The 1- and 4-bit rows: groups of 4 bytes, the pixels of a byte from its
// high bits down. Pixel k of a group lies at the group's offset + k, and
// each pixel written stores its own bank first. The whole groups of a row
// that lie in one chunk are unpacked straight into the window, bank by bank.
template <int PIXEL_BITS>
void renderPackedPixels(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                        std::uint8_t* const* chunkTable)
{
    constexpr std::uint32_t PIXEL_MASK = (1u << PIXEL_BITS) - 1;
    constexpr int GROUP_PIXELS = 32 / PIXEL_BITS;
    DrawCursor at(x0, y0, width);
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; at.row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (at.row >= 0 && p < end) {
            // The whole groups left of this row in this chunk; a row is at
            // least one group, whatever its width says.
            int groups = (width - at.column + GROUP_PIXELS - 1) / GROUP_PIXELS;
            if (groups < 1) groups = 1;
            if (groups > (end - p) / 4) groups = static_cast<int>((end - p) / 4);
            if (groups > 0) {
                const int pixels = groups * GROUP_PIXELS;
                int drawn = limit - at.column;
                if (drawn > pixels) drawn = pixels;
                storeLine(at.rowStart + at.column, drawn, [p](std::uint8_t* into, int first, int count) {
                    if constexpr (PIXEL_BITS == 1) unpackBitPixels(p, first, count, into);
                    else unpackNibblePixels(p, first, count, into);
                });
                at.column += pixels;
                p += 4 * groups;
            } else {
                // A group cut by the end of the data: the pixels it holds.
                int bytes = static_cast<int>(end - p);
                int pixels = bytes * 8 / PIXEL_BITS;
                int drawn = limit - at.column;
                if (drawn > pixels) drawn = pixels;
                std::int32_t offset = at.rowStart + at.column;
                const std::uint32_t bits = groupBits(p, bytes);
                for (int k = 0; k < drawn; ++k)
                    storePixel(offset + k,
                               static_cast<std::uint8_t>((bits >> (32 - PIXEL_BITS * (k + 1))) & PIXEL_MASK));
                at.column += pixels;
                p += bytes;
            }
            at.nextRowIfDone();
        }
    }
    at.finish();
}

}  // namespace

void renderDepth1(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    renderPackedPixels<1>(x0, y0, width, chunkCount, chunkTable);
}

void renderDepth4(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    renderPackedPixels<4>(x0, y0, width, chunkCount, chunkTable);
}

void renderDepth8(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                  std::uint8_t* const* chunkTable)
{
    DrawCursor at(x0, y0, width);
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    for (int chunk = 0; at.row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (at.row >= 0 && p < end) {
            int bytes = end - p < 4 ? static_cast<int>(end - p) : 4;
            std::int32_t offset = at.rowStart + at.column;
            std::int32_t place = offset & WINDOW_MASK;
            if (bytes == 4 && at.column + 4 <= limit && place <= LAST_DWORD_PLACE) {
                // This group and the whole ones after it on the row, up to
                // the right edge, the chunk's end or a bank's last dword:
                // one dword store each, after the bank of its first pixel.
                int groups = (limit - at.column) / 4;
                if (groups > (end - p) / 4) groups = static_cast<int>((end - p) / 4);
                if (groups > (LAST_DWORD_PLACE - place) / 4 + 1) groups = (LAST_DWORD_PLACE - place) / 4 + 1;
                storeGroupRun(bankOf(offset), placeOf(offset), p, groups);
                at.column += 4 * groups;
                p += 4 * groups;
            } else {
                // Crosses the picture's width, the right edge or a bank: pad
                // bytes and columns past x = 639 stay undrawn.
                int drawn = limit - at.column;
                if (drawn > bytes) drawn = bytes;
                for (int k = 0; k < drawn; ++k) storePixel(offset + k, p[k]);
                at.column += bytes;
                p += bytes;
            }
            at.nextRowIfDone();
        }
    }
    at.finish();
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
    int line = lineOf(y0, row);
    const int step = lineStep();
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
                const std::int32_t offset = linearOffset(x0 + column, line);
                storeLine(offset, drawn, [p](std::uint8_t* into, int first, int count) {
                    greyPixels(p + 3 * first, count, into);
                });
                p += 3 * run;  // the drawn pixels, and the columns past x = 639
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
                    putPixel(static_cast<std::int16_t>(x0 + column), static_cast<std::int16_t>(line),
                             static_cast<std::uint8_t>((b[0] + b[1] + b[2]) / 3));
                ++column;
            }
            if (column >= width) {
                column = 0;
                --row;
                line += step;
                carry.padToSkip = static_cast<std::int16_t>(pad);
            }
        }
    }
    viewer.pixelCarry = carry;
    finishPass(column, row);
}

namespace {

// 16- and 32-bit pixels are shown in grey as 24-bit ones are: each colour
// channel scaled to 0..255 with rounding, the grey their sum / 3. The levels
// are worked out once per set of masks, not per pixel: for a channel of up
// to 16 bits by table, and for 16-bit pixels the grey of every pixel value.
constexpr std::uint32_t TABLE_CHANNEL_MAX = 0xffff;

struct Channel {
    std::uint32_t mask;
    int shift;
    std::uint32_t max;   // the channel's largest value; 0 for a channel without bits
};

struct GreyTables {
    bool built;
    bool grey16Built;
    std::uint32_t masks[3];
    Channel channels[3];
    std::uint8_t levels[3][TABLE_CHANNEL_MAX + 1];
    std::uint8_t grey16[0x10000];
};
GreyTables greyTables;

int channelLevel(const Channel& c, std::uint32_t value)
{
    if (c.max == 0) return 0;
    return static_cast<int>((std::uint64_t{value} * 510 + c.max) / (std::uint64_t{c.max} * 2));
}

void prepareGreyTables(bool sixteenBits)
{
    GreyTables& g = greyTables;
    bool same = g.built;
    for (int i = 0; i < 3; ++i) same = same && g.masks[i] == viewer.channelMasks[i];
    if (!same) {
        for (int i = 0; i < 3; ++i) {
            std::uint32_t mask = viewer.channelMasks[i];
            Channel& c = g.channels[i];
            c.mask = mask;
            c.shift = mask == 0 ? 0 : std::countr_zero(mask);
            c.max = mask >> c.shift;
            if (c.max <= TABLE_CHANNEL_MAX)
                for (std::uint32_t v = 0; v <= c.max; ++v)
                    g.levels[i][v] = static_cast<std::uint8_t>(channelLevel(c, v));
            g.masks[i] = mask;
        }
        g.built = true;
        g.grey16Built = false;
    }
    if (!sixteenBits || g.grey16Built) return;
    for (std::uint32_t pixel = 0; pixel <= 0xffff; ++pixel) {
        int sum = 0;
        for (int i = 0; i < 3; ++i) {
            const Channel& c = g.channels[i];
            std::uint32_t value = (pixel & c.mask) >> c.shift;
            sum += c.max <= TABLE_CHANNEL_MAX ? g.levels[i][value] : channelLevel(c, value);
        }
        g.grey16[pixel] = static_cast<std::uint8_t>(sum / 3);
    }
    g.grey16Built = true;
}

// A 32-bit pixel's grey: by the tables when every channel has one.
std::uint8_t grey32(std::uint32_t pixel)
{
    const GreyTables& g = greyTables;
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        const Channel& c = g.channels[i];
        std::uint32_t value = (pixel & c.mask) >> c.shift;
        sum += c.max <= TABLE_CHANNEL_MAX ? g.levels[i][value] : channelLevel(c, value);
    }
    return static_cast<std::uint8_t>(sum / 3);
}

struct TabledChannels {
    std::uint32_t mask[3];
    int shift[3];
    const std::uint8_t* level[3];
};

bool tabledChannels(TabledChannels& t)
{
    for (int i = 0; i < 3; ++i) {
        const Channel& c = greyTables.channels[i];
        if (c.max > TABLE_CHANNEL_MAX) return false;
        t.mask[i] = c.mask;
        t.shift[i] = c.shift;
        t.level[i] = greyTables.levels[i];
    }
    return true;
}

// 16 bits: groups of 4 bytes, two pixels, the low byte of each first.
// 32 bits: one pixel a group. A pixel cut by the end of the data is not drawn.
void renderDepth16(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    DrawCursor at(x0, y0, width);
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    const std::uint8_t* grey = greyTables.grey16;
    for (int chunk = 0; at.row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (at.row >= 0 && p < end) {
            int bytes = end - p < 4 ? static_cast<int>(end - p) : 4;
            int pixels = bytes / 2;
            int drawn = limit - at.column;
            if (drawn > pixels) drawn = pixels;
            std::int32_t offset = at.rowStart + at.column;
            for (int k = 0; k < drawn; ++k) storePixel(offset + k, grey[p[2 * k] | p[2 * k + 1] << 8]);
            at.column += pixels;
            p += bytes;
            at.nextRowIfDone();
        }
    }
    at.finish();
}

void renderDepth32(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    DrawCursor at(x0, y0, width);
    const int limit = visibleColumns(x0, width);
    std::int32_t left = deliveredBytes(chunkCount);
    TabledChannels t;
    const bool tabled = tabledChannels(t);
    for (int chunk = 0; at.row >= 0 && chunk < chunkCount && left > 0; ++chunk) {
        const std::uint8_t* p = chunkTable[chunk];
        const std::uint8_t* end = p + takeChunkBytes(left);
        while (at.row >= 0 && p < end) {
            if (end - p < 4) break;
            if (at.column < limit) {
                std::uint32_t pixel = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24;
                std::uint8_t grey =
                    tabled ? static_cast<std::uint8_t>((t.level[0][(pixel & t.mask[0]) >> t.shift[0]] +
                                                        t.level[1][(pixel & t.mask[1]) >> t.shift[1]] +
                                                        t.level[2][(pixel & t.mask[2]) >> t.shift[2]]) /
                                                       3)
                           : grey32(pixel);
                storePixel(at.rowStart + at.column, grey);
            }
            ++at.column;
            p += 4;
            at.nextRowIfDone();
        }
    }
    at.finish();
}

}  // namespace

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
