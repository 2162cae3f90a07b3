// 16- and 32-bit pictures, whose pixels hold their channels where the
// header's masks say: shown in grey, over the renderers' one walk.
#include <bit>
#include <cstdint>

#include "viewer/state/viewer_state.h"
#include "viewer/display/chunk_walk.h"
#include "viewer/display/screen.h"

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

}  // namespace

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

