// 8BIT.BMP: a spiral of the Mandelbrot set, coloured by the smoothed escape
// count through a designed cyclic gradient; entry 0 (black) is the set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

namespace {

std::vector<Rgb> cyclicPalette(const std::vector<Rgb>& stops) {
    std::vector<Rgb> palette(256);
    palette[0] = rgb(0x000000);
    std::vector<Rgb> closed = stops;
    closed.push_back(stops.front());
    for (int i = 1; i < 256; ++i) palette[i] = ramp(closed, (i - 1) / 255.0);
    return palette;
}

}  // namespace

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

}  // namespace samples
