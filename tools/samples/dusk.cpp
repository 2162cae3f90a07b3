// 4BIT.BMP: a lake at dusk in sixteen colours. Ordered dither carries the sky
// from night to the glow at the horizon; hills, a striped sun and stars stand
// in it, and the water mirrors it all with ripples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

namespace dusk {

enum : std::uint8_t {
    SKY0 = 0, SKY5 = 5,  // night at the top down to the glow at the horizon
    SUN_LOW = 6, SUN_HIGH = 7,
    FAR_HILLS = 8, MID_HILLS = 9, NEAR_HILLS = 10,
    DEEP_WATER = 11, GLINT = 12, SHORE = 13, STAR = 14, DIM_STAR = 15,
};

const std::vector<Rgb> kPalette = {
    rgb(0x100E2A), rgb(0x241A48), rgb(0x46225F), rgb(0x7A2A6A), rgb(0xBA4066), rgb(0xF06E5A),
    rgb(0xFFA85A), rgb(0xFFE48C), rgb(0x9A3C6C), rgb(0x5E2458), rgb(0x321638), rgb(0x1A0E28),
    rgb(0xFFC884), rgb(0x0A0612), rgb(0xE2DAF4), rgb(0x8C7CC0),
};

constexpr int kWidth = 640, kHeight = 400, kHorizon = 296;
constexpr double kSunX = 396, kSunY = 214, kSunRadius = 84;

// A ridge line: the height above the horizon at column x.
double ridge(int x, double base, double amplitude, double scale, std::uint32_t seed) {
    return base + amplitude * (fractalNoise(x / scale, 0.5, 5, seed) - 0.5) * 2;
}

// The sky and the sun, before anything stands in front of them.
std::uint8_t sky(int x, int y) {
    const double t = std::pow(clamp01(y / double(kHorizon)), 1.25) * (SKY5 - SKY0);
    const int band = static_cast<int>(t);
    std::uint8_t colour = static_cast<std::uint8_t>(std::min<int>(SKY5, band + (t - band > bayer4(x, y) ? 1 : 0)));

    const double dx = x - kSunX, dy = y - kSunY;
    if (dx * dx + dy * dy < kSunRadius * kSunRadius) {
        // Slits across the lower half of the sun, widening towards the horizon.
        const double below = dy / kSunRadius;
        const bool slit = below > 0.02 && std::fmod(dy, 12.0) / 12.0 < below * 0.8;
        if (!slit) {
            const double glow = clamp01(0.5 - dy / (2 * kSunRadius));
            colour = glow * 1.6 > bayer4(x, y) + 0.35 ? SUN_HIGH : SUN_LOW;
        }
    }
    return colour;
}

std::uint8_t stars(int x, int y, std::uint8_t behind) {
    if (y > 170 || behind > 2) return behind;
    const int cell = 8;
    const int cx = x / cell, cy = y / cell;
    const std::uint32_t h = hash(cx, cy, 7);
    if (h % 9 != 0) return behind;
    const int sx = cx * cell + static_cast<int>(h >> 8 & 7), sy = cy * cell + static_cast<int>(h >> 12 & 7);
    const bool bright = (h >> 16) % 5 == 0;
    if (x == sx && y == sy) return bright ? STAR : DIM_STAR;
    if (bright && std::abs(x - sx) + std::abs(y - sy) == 1) return DIM_STAR;
    return behind;
}

// A pine on the shore: a narrow tiered triangle.
bool pine(double x, double y, double baseX, double baseY, double height) {
    if (y > baseY || y < baseY - height) return false;
    const double up = (baseY - y) / height;  // 0 at the foot, 1 at the tip
    const double tier = std::fmod(up * 4.0, 1.0);
    const double halfWidth = height * 0.2 * (1 - up) * (0.55 + 0.45 * (1 - tier));
    return std::abs(x - baseX) < std::max(halfWidth, up < 0.12 ? 1.0 : 0.0);
}

// The scene above the water line: sky, hills, the shore and its pines.
std::uint8_t above(int x, int y) {
    std::uint8_t colour = stars(x, y, sky(x, y));
    const double far = kHorizon - ridge(x, 46, 26, 150, 11);
    const double mid = kHorizon - ridge(x, 24, 16, 90, 23);
    const double shore = kHorizon - std::max(0.0, 78 - x * 0.42 + 14 * (fractalNoise(x / 40.0, 2.5, 4, 31) - 0.5));
    if (y >= far) colour = FAR_HILLS;
    if (y >= mid) colour = MID_HILLS;
    if (y >= kHorizon - 7 - 5 * fractalNoise(x / 25.0, 4.5, 3, 37)) colour = NEAR_HILLS;
    if (y >= shore) colour = SHORE;
    static constexpr struct {
        double x, height;
    } kPines[] = {{14, 92}, {38, 70}, {61, 104}, {88, 66}, {112, 80}, {139, 52}, {163, 40}};
    for (const auto& p : kPines) {
        const double foot = kHorizon - std::max(0.0, 78 - p.x * 0.42) + 6;
        if (pine(x, y, p.x, foot, p.height)) colour = SHORE;
    }
    return colour;
}

// Reflections come out one shade darker than what they mirror.
std::uint8_t reflected(std::uint8_t colour) {
    switch (colour) {
    case SUN_HIGH: return SUN_LOW;
    case SUN_LOW: return SKY5;
    case FAR_HILLS: return MID_HILLS;
    case MID_HILLS: return NEAR_HILLS;
    case NEAR_HILLS: return DEEP_WATER;
    case SHORE: return SHORE;
    case STAR: case DIM_STAR: return SKY0 + 1;
    default: return colour > SKY0 ? static_cast<std::uint8_t>(colour - 1) : colour;
    }
}

std::uint8_t water(int x, int y) {
    const double depth = (y - kHorizon) / double(kHeight - kHorizon);  // 0 at the horizon
    const double wobble = std::sin(y * 1.7 + std::sin(x * 0.045) * 2.0) * (1 + 5 * depth);
    const int mirrorY = std::clamp(2 * kHorizon - y - 1, 0, kHorizon - 1);
    const int mirrorX = std::clamp(static_cast<int>(std::lround(x + wobble)), 0, kWidth - 1);
    std::uint8_t colour = reflected(above(mirrorX, mirrorY));

    // Dark troughs between the ripples, longer and denser further out.
    const double streak = fractalNoise(x / (18.0 + 50 * depth), y / 2.2, 3, 53);
    if (colour != SHORE && streak < 0.22 + 0.25 * depth) colour = DEEP_WATER;
    // The sun's path of light across the water.
    const double path = std::abs(x - kSunX) / (kSunRadius * (0.45 + 0.9 * depth));
    if (colour != SHORE && path < 1 && streak > 0.62 + 0.3 * path) colour = GLINT;
    return colour;
}

}  // namespace dusk

IndexedPicture fourPlaneDusk() {
    IndexedPicture picture(dusk::kWidth, dusk::kHeight, 4, dusk::kPalette);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.at(x, y) = y < dusk::kHorizon ? dusk::above(x, y) : dusk::water(x, y);
        }
    }
    return picture;
}

}  // namespace samples
