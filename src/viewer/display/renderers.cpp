// Pixel data from the chunks to the 256-colour plane, one renderer per colour
// depth. Rows arrive bottom row first, or top row first for a top-down
// picture; the draw cursor in `viewer` carries the position from pass to pass.
#include <bit>
#include <cstdint>
#include <cstring>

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

std::uint16_t bankOf(std::int32_t offset) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 15); }
std::uint16_t placeOf(std::int32_t offset) { return static_cast<std::uint16_t>(offset & WINDOW_MASK); }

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
            // the steps below do for them, without their questions (8-bit
            // rows: 61 instructions a row down to 53, 1-bit 40 fewer, callgrind).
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
    // Out of line, so that the row walk keeps its values in registers (8-bit
    // rows: 82 instructions a row down to 61, callgrind).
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
struct SixteenBitPixels {
    static constexpr int UNIT_BYTES = 4;
    static constexpr int UNIT_PIXELS = 2;
    static constexpr CutUnit CUT = CutUnit::DRAWN;
    const std::uint8_t* grey;
    void store(std::int32_t offset, const std::uint8_t* p, int count) const
    {
        const std::uint8_t* levels = grey;
        storeLine(offset, count, [p, levels](std::uint8_t* __restrict into, int first, int n) {
            const std::uint8_t* from = p + 2 * first;
            for (int k = 0; k < n; ++k) into[k] = levels[from[2 * k] | from[2 * k + 1] << 8];
        });
    }
};

// 32 bits: one pixel a group. A pixel cut by the end of the data is not drawn.
struct ThirtyTwoBitPixels {
    static constexpr int UNIT_BYTES = 4;
    static constexpr int UNIT_PIXELS = 1;
    static constexpr CutUnit CUT = CutUnit::DROPPED;
    TabledChannels t;
    bool tabled;
    void store(std::int32_t offset, const std::uint8_t* p, int count) const
    {
        const TabledChannels& c = t;
        const bool byTable = tabled;
        storeLine(offset, count, [p, &c, byTable](std::uint8_t* __restrict into, int first, int n) {
            const std::uint8_t* from = p + 4 * first;
            for (int k = 0; k < n; ++k) {
                const std::uint8_t* b = from + 4 * k;
                std::uint32_t pixel = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                      std::uint32_t{b[3]} << 24;
                into[k] = byTable ? static_cast<std::uint8_t>((c.level[0][(pixel & c.mask[0]) >> c.shift[0]] +
                                                               c.level[1][(pixel & c.mask[1]) >> c.shift[1]] +
                                                               c.level[2][(pixel & c.mask[2]) >> c.shift[2]]) /
                                                              3)
                                  : grey32(pixel);
            }
        });
    }
};

void renderDepth16(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, SixteenBitPixels{greyTables.grey16});
}

void renderDepth32(std::int16_t x0, std::int16_t y0, std::int16_t width, std::int16_t chunkCount,
                   std::uint8_t* const* chunkTable)
{
    ThirtyTwoBitPixels depth{};
    depth.tabled = tabledChannels(depth.t);
    walkLoadedData(x0, y0, width, chunkCount, chunkTable, depth);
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
