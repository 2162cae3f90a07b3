#pragma once
// What the sample scenes draw into, and the small numeric helpers they share.
// Everything is computed from fixed numbers, so every build draws the same
// pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace samples {

inline constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};

// A picture of palette indices, rows top-down.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> pixels;

    IndexedPicture(int w, int h, int bits, std::vector<Rgb> colours)
        : width(w), height(h), bitsPerPixel(bits), palette(std::move(colours)),
          pixels(static_cast<std::size_t>(w) * h) {}
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A true-colour picture, rows top-down.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    RgbPicture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double edge0, double edge1, double v) {
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
inline std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255)); }

inline Rgb rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}
inline Rgb mixRgb(Rgb a, Rgb b, double t) {
    auto channel = [t](std::uint8_t p, std::uint8_t q) {
        return static_cast<std::uint8_t>(std::lround(mix(p, q, clamp01(t))));
    };
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}
inline Rgb scaleRgb(Rgb c, double f) {
    auto channel = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * f, 0.0, 255.0))); };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

// A colour ramp through evenly spaced stops; t in [0, 1].
inline Rgb ramp(const std::vector<Rgb>& stops, double t) {
    const double position = clamp01(t) * static_cast<double>(stops.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(position), stops.size() - 2);
    return mixRgb(stops[i], stops[i + 1], position - static_cast<double>(i));
}

// Integer hash of a lattice point: the same numbers on every machine.
inline std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    h ^= static_cast<std::uint32_t>(y) * 0x27D4EB2Fu;
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    return h ^ (h >> 15);
}
inline double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) { return hash(x, y, seed) / 4294967296.0; }

// Smoothly interpolated lattice noise in [0, 1).
inline double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    const double tx = smoothstep(0, 1, x - fx), ty = smoothstep(0, 1, y - fy);
    const double top = mix(hash01(ix, iy, seed), hash01(ix + 1, iy, seed), tx);
    const double bottom = mix(hash01(ix, iy + 1, seed), hash01(ix + 1, iy + 1, seed), tx);
    return mix(top, bottom, ty);
}

// Octaves of noise, each twice as fine and half as strong; about [0, 1).
inline double fractalNoise(double x, double y, int octaves, std::uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// The 4 x 4 ordered-dither threshold of a pixel, in (0, 1).
inline double bayer4(int x, int y) {
    static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}


// The scenes, one a file.
IndexedPicture onePlaneMoire();       // 1BIT.BMP
IndexedPicture fourPlaneDusk();       // 4BIT.BMP
IndexedPicture eightPlaneFractal();   // 8BIT.BMP
RgbPicture trueColourStillLife();     // 24BIT.BMP
IndexedPicture largeReliefMap();      // LARGE.BMP
IndexedPicture tiledWaves();          // TILE.BMP

}  // namespace samples
