// make_samples OUTDIR: writes the sample pictures that come with pixvu.
//
// Each picture is drawn for the 640 x 400 screen and shows one thing the
// viewer does: a picture in each colour depth with its own palette, a 24-bit
// one (which the viewer shows in grey), one larger than the screen and one
// small enough to tile. Everything is computed from fixed numbers, so every
// build writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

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

// ---------------------------------------------------------------------------
// BMP files: 14-byte file header, 40-byte info header, colour table, then the
// rows bottom-up, each padded to whole 32-bit words. biClrUsed and
// biClrImportant both carry the palette size, since readers differ in which
// of the two they believe.

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::size_t rowBytes(int width, int bitsPerPixel) {
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

std::vector<std::uint8_t> bmpHeaders(int width, int height, int bitsPerPixel, std::size_t paletteSize) {
    const auto imageBytes = static_cast<std::uint32_t>(rowBytes(width, bitsPerPixel) * height);
    const auto offBits = static_cast<std::uint32_t>(14 + 40 + 4 * paletteSize);
    const auto colours = static_cast<std::uint32_t>(paletteSize);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putLe(out, offBits + imageBytes, 4);  // bfSize
    putLe(out, 0, 4);                     // bfReserved1, bfReserved2
    putLe(out, offBits, 4);               // bfOffBits
    putLe(out, 40, 4);                    // biSize
    putLe(out, static_cast<std::uint32_t>(width), 4);
    putLe(out, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up rows
    putLe(out, 1, 2);                                   // biPlanes
    putLe(out, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLe(out, 0, 4);  // biCompression: none
    putLe(out, imageBytes, 4);
    putLe(out, 2835, 4);  // 72 dots per inch, in dots per metre
    putLe(out, 2835, 4);
    putLe(out, colours, 4);  // biClrUsed
    putLe(out, colours, 4);  // biClrImportant
    return out;
}

std::vector<std::uint8_t> encode(const IndexedPicture& picture) {
    std::vector<std::uint8_t> out =
        bmpHeaders(picture.width, picture.height, picture.bitsPerPixel, picture.palette.size());
    for (const Rgb& c : picture.palette) {
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    const std::size_t stride = rowBytes(picture.width, picture.bitsPerPixel);
    const int perByte = 8 / picture.bitsPerPixel;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const int value = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            // Leftmost pixel in the most significant bits.
            const int shift = (perByte - 1 - x % perByte) * picture.bitsPerPixel;
            row[x / perByte] |= static_cast<std::uint8_t>(value << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> encode(const RgbPicture& picture) {
    std::vector<std::uint8_t> out = bmpHeaders(picture.width, picture.height, 24, 0);
    const std::size_t stride = rowBytes(picture.width, 24);
    for (int y = picture.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Small numeric helpers.

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double mix(double a, double b, double t) { return a + (b - a) * t; }
double smoothstep(double edge0, double edge1, double v) {
    const double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255)); }

Rgb rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}
Rgb mixRgb(Rgb a, Rgb b, double t) {
    auto channel = [t](std::uint8_t p, std::uint8_t q) {
        return static_cast<std::uint8_t>(std::lround(mix(p, q, clamp01(t))));
    };
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}
Rgb scaleRgb(Rgb c, double f) {
    auto channel = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * f, 0.0, 255.0))); };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

// A colour ramp through evenly spaced stops; t in [0, 1].
Rgb ramp(const std::vector<Rgb>& stops, double t) {
    const double position = clamp01(t) * static_cast<double>(stops.size() - 1);
    const auto i = std::min(static_cast<std::size_t>(position), stops.size() - 2);
    return mixRgb(stops[i], stops[i + 1], position - static_cast<double>(i));
}

// Integer hash of a lattice point: the same numbers on every machine.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    h ^= static_cast<std::uint32_t>(y) * 0x27D4EB2Fu;
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    return h ^ (h >> 15);
}
double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) { return hash(x, y, seed) / 4294967296.0; }

// Smoothly interpolated lattice noise in [0, 1).
double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    const double tx = smoothstep(0, 1, x - fx), ty = smoothstep(0, 1, y - fy);
    const double top = mix(hash01(ix, iy, seed), hash01(ix + 1, iy, seed), tx);
    const double bottom = mix(hash01(ix, iy + 1, seed), hash01(ix + 1, iy + 1, seed), tx);
    return mix(top, bottom, ty);
}

// Octaves of noise, each twice as fine and half as strong; about [0, 1).
double fractalNoise(double x, double y, int octaves, std::uint32_t seed) {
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
double bayer4(int x, int y) {
    static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

// ---------------------------------------------------------------------------
// 1BIT.BMP: two families of concentric rings whose interference makes a moire
// of ovals, in ink and paper colours of its own.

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

// ---------------------------------------------------------------------------
// 4BIT.BMP: a lake at dusk in sixteen colours. Ordered dither carries the sky
// from night to the glow at the horizon; hills, a striped sun and stars stand
// in it, and the water mirrors it all with ripples.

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

// ---------------------------------------------------------------------------
// 8BIT.BMP: a spiral of the Mandelbrot set, coloured by the smoothed escape
// count through a designed cyclic gradient; entry 0 (black) is the set.

std::vector<Rgb> cyclicPalette(const std::vector<Rgb>& stops) {
    std::vector<Rgb> palette(256);
    palette[0] = rgb(0x000000);
    std::vector<Rgb> closed = stops;
    closed.push_back(stops.front());
    for (int i = 1; i < 256; ++i) palette[i] = ramp(closed, (i - 1) / 255.0);
    return palette;
}

IndexedPicture eightPlaneFractal() {
    IndexedPicture picture(640, 400, 8,
                           cyclicPalette({rgb(0x06103A), rgb(0x12508C), rgb(0x3FB4C4), rgb(0xF2F0D2),
                                          rgb(0xF6B04A), rgb(0xC8402E), rgb(0x4A0E3C)}));
    const double centreX = -0.743643887, centreY = 0.131825904, span = 0.0122;
    const double step = span / picture.width;
    const int maxIterations = 2400;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Four samples a pixel; their smoothed counts are averaged.
            double sum = 0;
            int escaped = 0;
            for (int s = 0; s < 4; ++s) {
                const double cr = centreX + (x - picture.width / 2 + 0.25 + 0.5 * (s & 1)) * step;
                const double ci = centreY - (y - picture.height / 2 + 0.25 + 0.5 * (s >> 1)) * step;
                double zr = 0, zi = 0;
                int n = 0;
                while (n < maxIterations && zr * zr + zi * zi < 65536.0) {
                    const double t = zr * zr - zi * zi + cr;
                    zi = 2 * zr * zi + ci;
                    zr = t;
                    ++n;
                }
                if (n < maxIterations) {
                    sum += n + 1 - std::log2(std::log(zr * zr + zi * zi) / 2);
                    ++escaped;
                }
            }
            if (escaped < 2) {
                picture.at(x, y) = 0;
                continue;
            }
            // The root keeps the colour bands about as wide near the set as far out.
            const double mu = std::sqrt(sum / escaped) * 9.0;
            picture.at(x, y) = static_cast<std::uint8_t>(1 + static_cast<long>(mu) % 255);
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// 24BIT.BMP: a small ray-traced still life of spheres on a checkered floor,
// lit from the upper left, with soft shadows and a mirror ball. It is made for
// its grey rendering, (b + g + r) / 3: the shapes read by light and shade alone.

namespace still {

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalised(Vec a) { return a * (1 / std::sqrt(dot(a, a))); }

struct Sphere {
    Vec centre;
    double radius;
    Vec colour;
    double shininess, mirror;
};

const Sphere kSpheres[] = {
    {{0.05, 1.0, 0.6}, 1.0, {0.92, 0.92, 0.95}, 120, 0.82},  // the mirror ball
    {{-2.15, 0.72, 0.15}, 0.72, {0.80, 0.16, 0.10}, 40, 0.06},
    {{2.05, 0.62, -0.35}, 0.62, {0.93, 0.90, 0.84}, 60, 0.04},
    {{1.05, 0.36, -1.55}, 0.36, {0.10, 0.20, 0.62}, 80, 0.10},
    {{-0.95, 0.30, -1.75}, 0.30, {0.95, 0.70, 0.18}, 90, 0.12},
};

const Vec kLight = normalised({-0.70, 0.62, -0.35});

struct Hit {
    double distance = 1e30;
    Vec point, normal, colour;
    double shininess = 0, mirror = 0;
};

bool intersect(Vec origin, Vec direction, Hit& hit) {
    bool found = false;
    for (const Sphere& s : kSpheres) {
        const Vec oc = origin - s.centre;
        const double b = dot(oc, direction), c = dot(oc, oc) - s.radius * s.radius;
        const double disc = b * b - c;
        if (disc <= 0) continue;
        const double t = -b - std::sqrt(disc);
        if (t > 1e-6 && t < hit.distance) {
            hit.distance = t;
            hit.point = origin + direction * t;
            hit.normal = (hit.point - s.centre) * (1 / s.radius);
            hit.colour = s.colour;
            hit.shininess = s.shininess;
            hit.mirror = s.mirror;
            found = true;
        }
    }
    if (direction.y < -1e-9) {
        const double t = -origin.y / direction.y;
        if (t > 1e-6 && t < hit.distance) {
            hit.distance = t;
            hit.point = origin + direction * t;
            hit.normal = {0, 1, 0};
            const bool light = (static_cast<long>(std::floor(hit.point.x)) + static_cast<long>(std::floor(hit.point.z))) & 1;
            // The squares blend to their mean far away, where they would only flicker.
            const Vec paper{0.74, 0.71, 0.64}, ink{0.05, 0.055, 0.07};
            const double contrast = std::exp(-t * 0.05);
            hit.colour = (paper + ink) * 0.5 + (light ? paper - ink : ink - paper) * (0.5 * contrast);
            hit.shininess = 30;
            hit.mirror = 0.07;
            found = true;
        }
    }
    return found;
}

Vec sky(Vec direction) {
    const double up = std::sqrt(clamp01(direction.y * 3));
    return Vec{0.66, 0.70, 0.78} * (1 - up) + Vec{0.10, 0.20, 0.46} * up;
}

// How much of the light, an area source, a point sees: a grid of 4 x 4 rays.
double lightSeen(Vec point) {
    const Vec u = normalised(cross(kLight, {0, 0, 1}));
    const Vec v = cross(kLight, u);
    int open = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const Vec direction = normalised(kLight + u * ((i - 1.5) * 0.045) + v * ((j - 1.5) * 0.045));
            Hit blocker;
            if (!intersect(point, direction, blocker)) ++open;
        }
    }
    return open / 16.0;
}

Vec trace(Vec origin, Vec direction, int depth) {
    Hit hit;
    if (!intersect(origin, direction, hit)) return sky(direction);
    const Vec point = hit.point + hit.normal * 1e-5;
    const double seen = lightSeen(point);
    const double diffuse = std::max(0.0, dot(hit.normal, kLight)) * seen;
    const double ambient = 0.05 + 0.06 * hit.normal.y;
    const Vec half = normalised(kLight - direction);
    const double specular = std::pow(std::max(0.0, dot(hit.normal, half)), hit.shininess) * seen;
    Vec colour = hit.colour * (ambient + 1.05 * diffuse) + Vec{1, 1, 1} * (0.6 * specular);
    if (hit.mirror > 0 && depth < 3) {
        const Vec bounce = direction - hit.normal * (2 * dot(direction, hit.normal));
        colour = colour * (1 - hit.mirror) + trace(point, bounce, depth + 1) * hit.mirror;
    }
    // Haze: the floor fades into the sky far away.
    const double haze = 1 - std::exp(-hit.distance * 0.012);
    return colour * (1 - haze) + sky(direction) * haze;
}

}  // namespace still

RgbPicture trueColourStillLife() {
    using namespace still;
    RgbPicture picture(640, 400);
    const Vec eye{0.3, 1.75, -6.4}, target{0.0, 0.72, 0.0};
    const Vec forward = normalised(target - eye);
    const Vec right = normalised(cross({0, 1, 0}, forward));
    const Vec up = cross(forward, right);
    const double halfHeight = std::tan(31.0 / 2 * kPi / 180);
    const double halfWidth = halfHeight * picture.width / picture.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            Vec sum;
            for (int s = 0; s < 4; ++s) {  // 2 x 2 samples a pixel
                const double px = ((x + 0.25 + 0.5 * (s & 1)) / picture.width * 2 - 1) * halfWidth;
                const double py = (1 - (y + 0.25 + 0.5 * (s >> 1)) / picture.height * 2) * halfHeight;
                sum = sum + trace(eye, normalised(forward + right * px + up * py), 0);
            }
            auto encodeChannel = [](double linear) { return toByte(std::pow(clamp01(linear / 4), 1 / 2.2)); };
            picture.at(x, y) = {encodeChannel(sum.x), encodeChannel(sum.y), encodeChannel(sum.z)};
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// LARGE.BMP: a relief map of 960 x 720, hill-shaded, with a graticule and a
// frame. The screen shows its bottom-left 640 x 400: the frame's left and
// bottom edges, and the map running on past the top and right.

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

// ---------------------------------------------------------------------------
// TILE.BMP: 80 x 50 of overlapping wave scales, a repeat of the pattern in
// both directions, so that /T covers the screen without a seam. Sixteen
// shades from indigo to cream smooth the edges.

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

// ---------------------------------------------------------------------------

struct Sample {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
};

bool writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "make_samples");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "make_samples: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    const Sample samples[] = {
        {"1BIT.BMP", [] { return encode(onePlaneMoire()); }},
        {"4BIT.BMP", [] { return encode(fourPlaneDusk()); }},
        {"8BIT.BMP", [] { return encode(eightPlaneFractal()); }},
        {"24BIT.BMP", [] { return encode(trueColourStillLife()); }},
        {"LARGE.BMP", [] { return encode(largeReliefMap()); }},
        {"TILE.BMP", [] { return encode(tiledWaves()); }},
    };
    for (const Sample& sample : samples) {
        const std::filesystem::path file = directory / sample.name;
        if (!writeFile(file, sample.make())) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
