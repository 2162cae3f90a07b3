#include "host/frontends/window/geometry.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr int kLargestDefaultScale = 3;

}  // namespace

int defaultWindowScale(int desktopWidth, int desktopHeight) {
    int fits = std::min(desktopWidth / kScreenWidth, desktopHeight / kTallestScreen);
    return std::clamp(fits, 1, kLargestDefaultScale);
}

int shownFrameHeight(int frameWidth, int frameHeight, Aspect aspect) {
    return aspect == Aspect::FourThree ? frameWidth * 3 / 4 : frameHeight;
}

FramePlace placeFrame(int windowWidth, int windowHeight, int frameWidth, int frameHeight, Aspect aspect) {
    FramePlace place;
    const int shown = shownFrameHeight(frameWidth, frameHeight, aspect);
    if (frameWidth <= 0 || shown <= 0) return place;
    place.factor = std::max(1, std::min(windowWidth / frameWidth, windowHeight / shown));
    place.width = frameWidth * place.factor;
    place.height = shown * place.factor;
    place.x = std::max(0, (windowWidth - place.width) / 2);
    place.y = std::max(0, (windowHeight - place.height) / 2);
    return place;
}

void stretchRows(const std::uint32_t* rows, int width, int height, std::size_t pitch, std::uint32_t* to,
                 int toHeight, std::size_t toPitch) {
    auto row = [](const std::uint32_t* base, std::size_t rowPitch, int y) {
        return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(base) + y * rowPitch);
    };
    // Row y of the result samples the source at (y + 1/2) * height / toHeight - 1/2, in
    // steps of 1 / (2 * toHeight): whole rows and a weight out of 256 for the next one.
    const long long step = 2LL * toHeight;
    for (int y = 0; y < toHeight; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(to) + y * toPitch);
        const long long at = std::max(0LL, (2LL * y + 1) * height - toHeight);
        const int upper = static_cast<int>(std::min<long long>(at / step, height - 1));
        const int lower = std::min(upper + 1, height - 1);
        const unsigned weight = static_cast<unsigned>((at % step) * 256 / step);
        const std::uint32_t* a = row(rows, pitch, upper);
        const std::uint32_t* b = row(rows, pitch, lower);
        if (weight == 0 || std::memcmp(a, b, static_cast<std::size_t>(width) * 4) == 0) {
            std::memcpy(out, a, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t mixed = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const unsigned p = a[x] >> shift & 0xFF, q = b[x] >> shift & 0xFF;
                mixed |= ((p * (256 - weight) + q * weight + 128) >> 8) << shift;
            }
            out[x] = mixed;
        }
    }
}

}  // namespace host
