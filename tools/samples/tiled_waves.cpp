// TILE.BMP: 80 x 50 of overlapping wave scales, a repeat of the pattern in
// both directions, so that /T covers the screen without a seam. Sixteen
// shades from indigo to cream smooth the edges.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

IndexedPicture tiledWaves() {
    std::vector<Rgb> colours(16);
    for (int i = 0; i < 16; ++i) colours[i] = mixRgb(rgb(0x1A2A56), rgb(0xF0E8D4), i / 15.0);
    IndexedPicture picture(80, 50, 4, colours);
    const double radius = 20, across = 40, down = 12.5;  // 2 x 2 repeats in 80 x 50
    const double ring = radius / 5;
    auto paper = [&](double px, double py) {
        // The scale in front is the lowest row whose circle holds the point.
        for (int row = static_cast<int>(std::floor((py + radius) / down)); row * down > py - radius; --row) {
            const double offset = (row & 1) ? across / 2 : 0;
            const double column = std::round((px - offset) / across);
            const double dx = px - (offset + column * across), dy = py - row * down;
            const double d = std::hypot(dx, dy);
            if (d < radius) {
                // Cream rings with indigo lines between them, around an indigo eye.
                const double within = std::fmod(d, ring);
                return d > ring && within > 0.35 * ring && within < 0.8 * ring + 0.2;
            }
        }
        return false;
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int covered = 0;
            for (int s = 0; s < 16; ++s) covered += paper(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4);
            picture.at(x, y) = static_cast<std::uint8_t>(std::lround(covered * 15 / 16.0));
        }
    }
    return picture;
}

}  // namespace samples
