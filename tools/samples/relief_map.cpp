// LARGE.BMP: a relief map of 960 x 720, hill-shaded, with a graticule and a
// frame. The screen shows its bottom-left 640 x 400: the frame's left and
// bottom edges, and the map running on past the top and right.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

namespace relief {

constexpr int kWidth = 960, kHeight = 720;
constexpr int kBands = 30, kShades = 8;  // palette entry = band * kShades + shade
constexpr std::uint8_t FRAME_DARK = 240, FRAME_LIGHT = 241, ROSE = 242;
constexpr int kWaterBands = 7;

Rgb bandColour(int band) {
    static const std::vector<Rgb> kWater = {rgb(0x10285A), rgb(0x2A6AA6), rgb(0x7CC2D8)};
    static const std::vector<Rgb> kLand = {rgb(0xE4D6A0), rgb(0x8EBC6A), rgb(0x3E8A46), rgb(0x2E6A3A),
                                           rgb(0x8A7A4E), rgb(0x9C8A7C), rgb(0xF4F4F6)};
    if (band < kWaterBands) return ramp(kWater, band / double(kWaterBands - 1));
    return ramp(kLand, (band - kWaterBands) / double(kBands - kWaterBands - 1));
}

std::vector<Rgb> palette() {
    std::vector<Rgb> colours(256, rgb(0x000000));
    for (int band = 0; band < kBands; ++band) {
        for (int shade = 0; shade < kShades; ++shade) {
            // Water lies flat: only the land is shaded.
            const double light = band < kWaterBands ? 0.78 + 0.03 * shade : 0.42 + 0.62 * shade / (kShades - 1);
            colours[band * kShades + shade] = scaleRgb(bandColour(band), light);
        }
    }
    colours[FRAME_DARK] = rgb(0x1C1A18);
    colours[FRAME_LIGHT] = rgb(0xF2EAD4);
    colours[ROSE] = rgb(0xB8322A);
    return colours;
}

// Height above the sea: negative under water.
double elevation(double x, double y) {
    const double n = fractalNoise(x / 230.0, y / 230.0, 6, 71);
    const double ridges = 1 - std::abs(fractalNoise(x / 160.0, y / 160.0, 3, 83) * 2 - 1);
    // Land to the lower left, open sea to the upper right.
    const double lean = 0.22 * ((y / kHeight) - (x / kWidth));
    return (n - 0.48) * 2.0 + lean + 0.3 * ridges * smoothstep(0.5, 0.75, n) - 0.05;
}

int band(double height) {
    if (height < 0) return std::max(0, kWaterBands - 1 + static_cast<int>(std::floor(height * 14)));
    return std::min(kBands - 1, kWaterBands + static_cast<int>(height * 26));
}

// An eight-pointed compass star, around (cx, cy).
bool rose(double x, double y, double cx, double cy, double size) {
    const double dx = x - cx, dy = y - cy;
    const double r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
    const double points = std::pow(std::abs(std::cos(angle * 4)), 6);
    const double major = std::pow(std::abs(std::cos(angle * 2)), 12);
    return r < size * (0.18 + 0.42 * points + 0.4 * major);
}

}  // namespace relief

IndexedPicture largeReliefMap() {
    using namespace relief;
    IndexedPicture picture(kWidth, kHeight, 8, relief::palette());
    std::vector<double> height(static_cast<std::size_t>(kWidth + 1) * (kHeight + 1));
    auto h = [&](int x, int y) -> double& { return height[static_cast<std::size_t>(y) * (kWidth + 1) + x]; };
    for (int y = 0; y <= kHeight; ++y) {
        for (int x = 0; x <= kWidth; ++x) h(x, y) = elevation(x, y);
    }
    const double lx = -0.6, ly = -0.6, lz = 0.53;  // light from the upper left, as maps have it
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double here = h(x, y);
            const int b = band(here);
            int shade = 5;
            if (here > 0) {
                const double sx = (h(x + 1, y) - here) * 170, sy = (h(x, y + 1) - here) * 170;
                const double lit = (-sx * lx - sy * ly + lz) / std::sqrt(sx * sx + sy * sy + 1);
                shade = std::clamp(static_cast<int>(std::lround(lit * 9 - 1)), 0, kShades - 1);
            }
            // A dotted graticule every 120 pixels: the same band, darker.
            if ((x % 120 == 0 || y % 120 == 0) && (x + y) % 3 != 0) shade = std::max(0, shade - 4);
            picture.at(x, y) = static_cast<std::uint8_t>(b * kShades + shade);
            if (rose(x, y, kWidth - 110, 110, 62)) picture.at(x, y) = (x < kWidth - 110) == (y < 110) ? FRAME_LIGHT : ROSE;
            const int edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
            if (edge < 8) picture.at(x, y) = edge < 2 || edge >= 6 ? FRAME_DARK : FRAME_LIGHT;
        }
    }
    return picture;
}

}  // namespace samples
