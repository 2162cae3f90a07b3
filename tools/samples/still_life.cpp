// 24BIT.BMP: a small ray-traced still life of spheres on a checkered floor,
// lit from the upper left, with soft shadows and a mirror ball. It is made for
// its grey rendering, (b + g + r) / 3: the shapes read by light and shade alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "samples/picture.h"

namespace samples {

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

}  // namespace samples
