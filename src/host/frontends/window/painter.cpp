#include "host/frontends/window/painter.h"

#ifdef PIXVU_HAVE_SDL2
#include <algorithm>
#include <cstring>

#include "host/frontends/window/geometry.h"

namespace host {

WindowPainter::~WindowPainter() { release(); }

void WindowPainter::release() {
    if (picture_) sdl_.SDL_FreeSurface(picture_);
    if (stretched_) sdl_.SDL_FreeSurface(stretched_);
    picture_ = stretched_ = nullptr;
}

// The frame at the largest whole factor that fits the window, centred, each
// pixel a square of that many pixels: nearest neighbour, nothing blurred.
// Drawn straight into the window's pixels where it fits them unstretched,
// else scaled aside and blitted (stretched to 4:3, or clipped).
void WindowPainter::draw(SDL_Window* window, const Frame& frame, Aspect aspect, std::optional<SDL_Point> serverSize) {
    SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window);
    if (!surface) return;
    const Uint32 black = sdl_.SDL_MapRGB(surface->format, 0, 0, 0);
    if (frame.width <= 0 || frame.height <= 0) {
        sdl_.SDL_FillRect(surface, nullptr, black);
        sdl_.SDL_UpdateWindowSurface(window);
        return;
    }
    const int windowWidth = serverSize ? std::min(surface->w, serverSize->x) : surface->w;
    const int windowHeight = serverSize ? std::min(surface->h, serverSize->y) : surface->h;
    const FramePlace place = placeFrame(windowWidth, windowHeight, frame.width, frame.height, aspect);
    const int factor = place.factor;
    const int width = frame.width * factor;
    const int height = frame.height * factor;
    const SDL_Rect where{place.x, place.y, place.width, place.height};
    const Uint32 format = surface->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && place.height == height &&
        place.x + place.width <= surface->w && place.y + place.height <= surface->h) {
        fillAround(surface, where, black);
        sdl_.SDL_LockSurface(surface);
        const std::size_t pitch = static_cast<std::size_t>(surface->pitch);
        auto* topLeft = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(place.y) * pitch +
                        static_cast<std::size_t>(place.x) * 4;
        scaleFrame(frame, topLeft, pitch, factor, surface->format->Amask);
        sdl_.SDL_UnlockSurface(surface);
        sdl_.SDL_UpdateWindowSurface(window);
        return;
    }
    sdl_.SDL_FillRect(surface, nullptr, black);
    if (!picture_ || picture_->w != width || picture_->h != height) {
        if (picture_) sdl_.SDL_FreeSurface(picture_);
        picture_ = sdl_.SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    }
    if (picture_) {
        sdl_.SDL_LockSurface(picture_);
        const std::size_t pitch = static_cast<std::size_t>(picture_->pitch);
        scaleFrame(frame, static_cast<std::uint8_t*>(picture_->pixels), pitch, factor, 0);
        sdl_.SDL_UnlockSurface(picture_);
        SDL_Surface* shownPicture = stretchedPicture(place.height);
        SDL_Rect to = where;
        sdl_.SDL_UpperBlit(shownPicture, nullptr, surface, &to);  // what SDL_BlitSurface names
    }
    sdl_.SDL_UpdateWindowSurface(window);
}

// The frame as 0RGB rows at `factor` (`opaque` or'ed into each pixel: the
// alpha of a surface that has one), from `to` on, rows `pitch` bytes apart.
void WindowPainter::scaleFrame(const Frame& frame, std::uint8_t* to, std::size_t pitch, int factor,
                               Uint32 opaque) const {
    const std::size_t width = static_cast<std::size_t>(frame.width) * factor;
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* first = to + static_cast<std::size_t>(y) * factor * pitch;
        auto* row = reinterpret_cast<Uint32*>(first);
        const std::uint8_t* source = frame.pixel(0, y);
        for (int x = 0; x < frame.width; ++x, source += 3) {
            const Uint32 colour = opaque | Uint32{source[0]} << 16 | Uint32{source[1]} << 8 | source[2];
            std::fill_n(row + x * factor, factor, colour);
        }
        for (int copy = 1; copy < factor; ++copy) std::memcpy(first + copy * pitch, first, width * 4);
    }
}

// The window's black around the picture at `picture`, which lies inside it.
void WindowPainter::fillAround(SDL_Surface* surface, const SDL_Rect& picture, Uint32 colour) {
    const int below = picture.y + picture.h, right = picture.x + picture.w;
    const SDL_Rect sides[4] = {{0, 0, surface->w, picture.y},
                               {0, below, surface->w, surface->h - below},
                               {0, picture.y, picture.x, picture.h},
                               {right, picture.y, surface->w - right, picture.h}};
    for (const SDL_Rect& side : sides)
        if (side.w > 0 && side.h > 0) sdl_.SDL_FillRect(surface, &side, colour);
}

// The scaled picture at `height` rows: itself, or stretched to them (4:3).
SDL_Surface* WindowPainter::stretchedPicture(int height) {
    if (height == picture_->h) return picture_;
    if (!stretched_ || stretched_->w != picture_->w || stretched_->h != height) {
        if (stretched_) sdl_.SDL_FreeSurface(stretched_);
        stretched_ = sdl_.SDL_CreateRGBSurfaceWithFormat(0, picture_->w, height, 32, SDL_PIXELFORMAT_RGB888);
        if (!stretched_) return picture_;
    }
    sdl_.SDL_LockSurface(picture_);
    sdl_.SDL_LockSurface(stretched_);
    stretchRows(static_cast<const std::uint32_t*>(picture_->pixels), picture_->w, picture_->h,
                static_cast<std::size_t>(picture_->pitch), static_cast<std::uint32_t*>(stretched_->pixels), height,
                static_cast<std::size_t>(stretched_->pitch));
    sdl_.SDL_UnlockSurface(stretched_);
    sdl_.SDL_UnlockSurface(picture_);
    return stretched_;
}

}  // namespace host
#endif
