#pragma once
// Where the screen goes in the window: the zoom, the place, the 4:3 stretch.
#include <cstddef>
#include <cstdint>

#include "host/base/options.h"

namespace host {

constexpr int kScreenWidth = 640;
constexpr int kTallestScreen = 480;
constexpr int kStartingScreen = 400;  // lines until the first frame says otherwise

// The zoom a window gets unless told: the largest whole factor, at most 3, at
// which the 640 x 480 screen fits a desktop of this size; never below 1.
int defaultWindowScale(int desktopWidth, int desktopHeight);

// Where a frame goes in the window: the largest whole factor at which it
// fits (at least 1), centred; with 4:3 its height is then stretched to
// three quarters of its width (640 x 400 to 640 x 480), a 640 x 480 frame
// staying as it is.
struct FramePlace {
    int factor = 1;
    int x = 0, y = 0;
    int width = 0, height = 0;  // on the window, after the stretch
};
int shownFrameHeight(int frameWidth, int frameHeight, Aspect aspect);
FramePlace placeFrame(int windowWidth, int windowHeight, int frameWidth, int frameHeight, Aspect aspect);

// Rows of 0RGB pixels (`pitch` bytes apart) stretched from `height` to
// `toHeight` rows by linear interpolation between neighbouring rows: what the
// 4:3 picture gets after its whole-factor zoom, so that only the seams
// between the zoomed rows are blended.
void stretchRows(const std::uint32_t* rows, int width, int height, std::size_t pitch, std::uint32_t* to,
                 int toHeight, std::size_t toPitch);

}  // namespace host
