// 1BIT.BMP: two families of concentric rings whose interference makes a moire
// of ovals, in ink and paper colours of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

IndexedPicture onePlaneMoire() {
    IndexedPicture picture(640, 400, 1, {rgb(0x1B2747), rgb(0xF3E6C4)});
    const double ax = 210, ay = 226, bx = 430, by = 174, ring = 11.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double da = std::hypot(x + 0.5 - ax, y + 0.5 - ay);
            const double db = std::hypot(x + 0.5 - bx, y + 0.5 - by);
            const auto parity = (static_cast<long>(da / ring) + static_cast<long>(db / ring)) & 1;
            picture.at(x, y) = static_cast<std::uint8_t>(parity);
        }
    }
    return picture;
}

}  // namespace samples
