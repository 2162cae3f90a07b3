#pragma once
// A frame drawn into the window's pixels: whole-factor zoom, centred on
// black, the 4:3 stretch.
#ifdef PIXVU_HAVE_SDL2
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/base/options.h"
#include "host/frontends/window/sdl_library.h"
#include "host/screen/compositor.h"

namespace host {

class WindowPainter {
public:
    explicit WindowPainter(const Sdl2& sdl) : sdl_(sdl) {}
    ~WindowPainter();
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;

    // `frame` in `window` (black where it has no frame yet), placed for the
    // size the window's surface has, or `serverSize` where the display server
    // gives the window less.
    void draw(SDL_Window* window, const Frame& frame, Aspect aspect, std::optional<SDL_Point> serverSize);
    // Its own surfaces let go of, before SDL's video ends.
    void release();

private:
    void scaleFrame(const Frame& frame, std::uint8_t* to, std::size_t pitch, int factor, Uint32 opaque) const;
    void fillAround(SDL_Surface* surface, const SDL_Rect& picture, Uint32 colour);
    SDL_Surface* stretchedPicture(int height);

    const Sdl2& sdl_;
    SDL_Surface* picture_ = nullptr;    // the frame, scaled
    SDL_Surface* stretched_ = nullptr;  // the scaled frame, stretched to 4:3
};

}  // namespace host
#endif
