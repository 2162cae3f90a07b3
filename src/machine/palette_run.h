#pragma once
#include "machine/palette.h"

namespace pc98 {

// OUTs to the palette ports as plain stores, for while nothing traces the
// ports and no interrupt waits. What it buys: a palette, or an entry, is one
// call and a store an entry, not an OUT each.

// A whole entry's four OUTs: `index` to A8h, then green, red and blue.
inline void storePaletteEntry(Palette& palette, std::uint8_t index, std::uint8_t green, std::uint8_t red,
                              std::uint8_t blue) {
    palette.index = index;
    palette.entries[index] = {green, red, blue};
}

// A run of OUTs (`port`, `value` members), the index kept at hand: the count
// it took, up to the first to another port.
template <typename Write>
int storePaletteRun(Palette& palette, const Write* writes, int count) {
    std::uint8_t at = palette.index;
    int done = 0;
    while (done < count) {
        const Write* w = writes + done;
        if (count - done >= 4 && w[0].port == Palette::kIndexPort && w[1].port == Palette::kGreenPort &&
            w[2].port == Palette::kRedPort && w[3].port == Palette::kBluePort) {
            at = w[0].value;
            palette.entries[at] = {w[1].value, w[2].value, w[3].value};  // as storePaletteEntry
            done += 4;
            continue;
        }
        if (w->port == Palette::kIndexPort) at = w->value;
        else if (w->port == Palette::kGreenPort) palette.entries[at].green = w->value;
        else if (w->port == Palette::kRedPort) palette.entries[at].red = w->value;
        else if (w->port == Palette::kBluePort) palette.entries[at].blue = w->value;
        else break;
        ++done;
    }
    palette.index = at;
    return done;
}

}  // namespace pc98
