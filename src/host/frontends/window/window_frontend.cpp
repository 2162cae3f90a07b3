#include "host/frontends/window/window_frontend.h"

#include "text/utf8.h"

#ifdef PIXVU_HAVE_SDL2
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "host/frontends/guest_thread.h"
#include "host/frontends/handover.h"
#include "host/frontends/window/geometry.h"
#include "host/frontends/window/keys.h"
#include "host/frontends/window/sdl_library.h"
#endif

namespace host {

std::string windowTitle(const std::string& name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        const std::size_t length = text::decodeUtf8(name, i, c);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no character
            ++i;
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        shown += control ? std::string_view("?") : std::string_view(name).substr(i, length);
        i += length;
    }
    return "pixvu \xE2\x80\x94 " + shown;  // an em dash
}

#ifdef PIXVU_HAVE_SDL2

namespace {

// The window: its event loop keeps the main thread, the guest runs on another
// and hands over finished frames, so that nothing here ever reads the
// machine while the guest changes it.
class WindowFrontend final : public Frontend {
public:
    explicit WindowFrontend(const Sdl2& sdl) : sdl_(sdl) {}
    ~WindowFrontend() override;

    bool open(const HostOptions& options, const DisplayEnvironment& environment, std::string& whyNot);

    int run(const std::function<int()>& guest) override;
    bool wantsFrames() const override { return true; }
    void present(const Frame& frame, FrameMoment moment) override;
    int readKey() override { return keys_.pop(); }
    int keyAhead() override { return keys_.ahead(); }
    CtrlCLine* ctrlCLine() override { return &keys_.ctrlCLine(); }
    void fileOpened(std::string_view dosName) override;

private:
    bool openWindow(const HostOptions& options, const DisplayEnvironment& environment, std::string& whyNot);
    bool desktopSize(int& width, int& height) const;
    void warnOfOversizedScale();
    void showWindow();
    void scaleFrame(std::uint8_t* to, std::size_t pitch, int factor) const;
    void fillAround(SDL_Surface* surface, const SDL_Rect& picture, Uint32 colour);
    void fitWindowToFrame();
    void toggleFullscreen();
    void wake();
    void handle(const SDL_Event& event, GuestThread& guest);
    void takeFrame();
    void takeTitle();
    void draw();
    SDL_Surface* stretchedPicture(int height);
    void close(GuestThread& guest);

    const Sdl2& sdl_;
    bool started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr;    // the frame, scaled
    SDL_Surface* stretched_ = nullptr;  // the scaled frame, stretched to 4:3
    Uint32 wakeEvent_ = 0;
    int scale_ = 1;
    Aspect aspect_ = Aspect::Square;
    bool fullscreen_ = false;
    bool mapped_ = false;  // shown once its first frame is drawn, so that nobody sees it empty

    KeyQueue keys_;
    FrameSlot slot_;
    std::atomic<bool> closed_{false};
    std::mutex titleMutex_;
    std::optional<std::string> titleName_;

    // The event loop's own.
    Frame shown_;
    bool endedWithPicture_ = false;  // the last frame of the run shows graphics (/S)
    bool lingering_ = false;         // the run is over, its picture stays until a key or close
    bool leave_ = false;
};

WindowFrontend::~WindowFrontend() {
    if (picture_) sdl_.SDL_FreeSurface(picture_);
    if (stretched_) sdl_.SDL_FreeSurface(stretched_);
    if (window_) sdl_.SDL_DestroyWindow(window_);
    if (started_) sdl_.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_.SDL_Quit();
}

bool WindowFrontend::open(const HostOptions& options, const DisplayEnvironment& environment, std::string& whyNot) {
    // Only the display servers the environment names, so that SDL tries no
    // other and none of them writes its complaint on standard error; SDL's
    // own SDL_VIDEODRIVER still wins.
    sdl_.SDL_SetHint(SDL_HINT_VIDEODRIVER, environment.waylandDisplay() && environment.x11Display() ? "wayland,x11"
                                           : environment.waylandDisplay()                           ? "wayland"
                                                                                                    : "x11");
    // The STOP key is the host's SIGINT handler; SDL's own would turn it into a quit event.
    sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own framebuffer: exact pixels, no GPU needed.
    sdl_.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    skipTheSystemComposeTable();
    // Xlib converts the UTF-8 title through the character type of the
    // process, which is ASCII until somebody sets it; the rest of the program
    // names its character sets itself.
    const std::string previousLocale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!openWindow(options, environment, whyNot)) {
        std::setlocale(LC_CTYPE, previousLocale.c_str());
        return false;
    }
    return true;
}

// Why SDL could not start: in our words where its video driver found no
// display server at the name the environment gave, else in SDL's.
std::string whyNoVideo(const std::string& sdlError, const DisplayEnvironment& environment) {
    if (sdlError.find("not available") == std::string::npos) return "cannot open a window: " + sdlError;
    std::string where;
    if (environment.waylandDisplay()) where = "no Wayland display at " + environment.waylandDisplayName;
    if (environment.x11Display())
        where += (where.empty() ? "no X display at " : " nor X display at ") + environment.x11DisplayName;
    return "cannot open a window: " + where;
}

bool WindowFrontend::openWindow(const HostOptions& options, const DisplayEnvironment& environment,
                                std::string& whyNot) {
    if (environment.x11Display()) keepXErrorsFromEndingTheRun();
    if (sdl_.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = whyNoVideo(sdl_.SDL_GetError(), environment);
        return false;
    }
    started_ = true;
    // SDL's stand-ins for a display show nobody anything.
    const char* driver = sdl_.SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        whyNot = "cannot open a window: no display server SDL can reach";
        return false;
    }
    wakeEvent_ = sdl_.SDL_RegisterEvents(1);
    if (wakeEvent_ == static_cast<Uint32>(-1)) {
        whyNot = "cannot open a window: no SDL user event left";
        return false;
    }
    aspect_ = options.aspect;
    fullscreen_ = options.fullscreen;
    if (options.scale) {
        scale_ = *options.scale;
        warnOfOversizedScale();
    } else {
        int width = 0, height = 0;
        if (desktopSize(width, height)) scale_ = defaultWindowScale(width, height);
    }
    // Hidden until its first frame is drawn (run()).
    window_ = sdl_.SDL_CreateWindow(
        "pixvu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale_,
        shownFrameHeight(kScreenWidth, kStartingScreen, aspect_) * scale_,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
        whyNot = std::string("cannot open a window: ") + sdl_.SDL_GetError();
        return false;
    }
    sdl_.SDL_StartTextInput();
    return true;
}

// The room the desktop gives windows: the first display's usable bounds,
// else its mode; false when SDL knows neither.
bool WindowFrontend::desktopSize(int& width, int& height) const {
    SDL_Rect usable;
    if (sdl_.SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        width = usable.w;
        height = usable.h;
        return true;
    }
    SDL_DisplayMode desktop;
    if (sdl_.SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        width = desktop.w;
        height = desktop.h;
        return true;
    }
    return false;
}

// A zoom asked for is kept, however large; a window past the desktop's edges
// is worth one line.
void WindowFrontend::warnOfOversizedScale() {
    int width = 0, height = 0;
    if (!desktopSize(width, height)) return;  // nothing known to compare with
    const int windowWidth = kScreenWidth * scale_;
    const int windowHeight = shownFrameHeight(kScreenWidth, kTallestScreen, aspect_) * scale_;
    if (windowWidth <= width && windowHeight <= height) return;
    std::fprintf(stderr, "pixvu: warning: --scale=%d makes a %dx%d window, larger than the desktop (%dx%d)\n",
                 scale_, windowWidth, windowHeight, width, height);
}

// The window as large as the frame at the zoom; full screen keeps its size.
// A window of that size already is left alone: SDL would make its pixels
// anew, and wait on the X server, for the same size.
void WindowFrontend::fitWindowToFrame() {
    if (fullscreen_ || shown_.width <= 0) return;
    const int width = shown_.width * scale_;
    const int height = shownFrameHeight(shown_.width, shown_.height, aspect_) * scale_;
    int now = 0, nowHeight = 0;
    sdl_.SDL_GetWindowSize(window_, &now, &nowHeight);
    if (now != width || nowHeight != height) sdl_.SDL_SetWindowSize(window_, width, height);
}

void WindowFrontend::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    sdl_.SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fitWindowToFrame();  // the frame's height may have changed while the screen was covered
    draw();
}

void WindowFrontend::wake() {
    SDL_Event event{};
    event.type = wakeEvent_;
    sdl_.SDL_PushEvent(&event);
}

void WindowFrontend::present(const Frame& frame, FrameMoment moment) {
    if (closed_.load()) return;
    slot_.put(frame, moment);
    wake();
}

void WindowFrontend::fileOpened(std::string_view dosName) {
    {
        std::lock_guard lock(titleMutex_);
        titleName_ = std::string(dosName);
    }
    wake();
}

// A guest that takes this long over its first frame gets the window shown black meanwhile.
constexpr std::chrono::milliseconds kLongestHidden{250};

int WindowFrontend::run(const std::function<int()>& guest) {
    GuestThread thread(guest, [this] { wake(); });
    // While the guest makes its first frame: the window's pixels, touched
    // here once so that the first picture does not wait for their pages.
    if (SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window_))
        sdl_.SDL_FillRect(surface, nullptr, sdl_.SDL_MapRGB(surface->format, 0, 0, 0));
    using Clock = std::chrono::steady_clock;
    const auto showBy = Clock::now() + kLongestHidden;
    while (!leave_) {
        SDL_Event event;
        if (!mapped_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(showBy - Clock::now()).count();
            if (left <= 0 || !sdl_.SDL_WaitEventTimeout(&event, static_cast<int>(left))) {
                showWindow();  // no frame yet, or no event: a person sees that something runs
                continue;
            }
            handle(event, thread);
        } else if (sdl_.SDL_WaitEvent(&event)) {
            handle(event, thread);
        } else {
            close(thread);  // the event queue broke down: nobody sees the window any more
        }
        if (!lingering_ && thread.finished()) {
            takeFrame();  // the run's last frame was put before the guest ended
            // A break ends the process at once, as DOS does, and so does a
            // termination signal (its key line ended); only a run that ended
            // by itself keeps its last picture up.
            const bool broken = thread.code() == pc98::Machine::kBreakExitCode || keys_.ctrlCLine().ended();
            if (!closed_.load() && endedWithPicture_ && !broken) lingering_ = true;
            else leave_ = true;
        }
    }
    // No hide here: the window goes with the frontend, and withdrawing it
    // first only adds X requests that race the window's close.
    return thread.join();
}

void WindowFrontend::handle(const SDL_Event& event, GuestThread& guest) {
    if (event.type == wakeEvent_) {
        takeTitle();
        takeFrame();
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        close(guest);
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close(guest);
            return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            if (!closed_.load()) draw();
            return;
        default:
            return;
        }
    case SDL_KEYDOWN: {
        if (closed_.load()) return;
        const WindowKey key = windowKey(event.key.keysym.sym, event.key.keysym.mod);
        if (key.action == WindowKey::Action::ToggleFullscreen) {
            toggleFullscreen();
            return;
        }
        if (lingering_) {
            if (!isModifierKey(event.key.keysym.sym)) leave_ = true;
            return;
        }
        if (key.action == WindowKey::Action::Stop) guest.stop();
        // As the keyboard buffer takes a key's code: each byte answers one key wait.
        for (char byte : key.bytes) keys_.push(static_cast<std::uint8_t>(byte));
        return;
    }
    case SDL_TEXTINPUT:
        if (closed_.load() || lingering_) return;
        for (char byte : textKeyBytes(event.text.text)) keys_.push(static_cast<std::uint8_t>(byte));
        return;
    default:
        return;
    }
}

void WindowFrontend::close(GuestThread& guest) {
    if (lingering_) {
        leave_ = true;
        return;
    }
    if (closed_.exchange(true)) return;
    sdl_.SDL_HideWindow(window_);
    // STOP first, then the end of the key wait: the program sees the one before the other.
    guest.stop();
    keys_.close();
}

void WindowFrontend::takeTitle() {
    std::optional<std::string> name;
    {
        std::lock_guard lock(titleMutex_);
        name.swap(titleName_);
    }
    if (name) sdl_.SDL_SetWindowTitle(window_, windowTitle(*name).c_str());
}

void WindowFrontend::takeFrame() {
    FrameMoment moment;
    const int previousHeight = shown_.height;
    if (!slot_.take(shown_, moment)) return;
    if (moment == FrameMoment::End) endedWithPicture_ = shown_.graphics;
    if (closed_.load()) return;
    if (shown_.height != previousHeight) fitWindowToFrame();
    if (mapped_) draw();
    else showWindow();
}

void WindowFrontend::showWindow() {
    if (mapped_) return;
    mapped_ = true;
    sdl_.SDL_ShowWindow(window_);
    draw();  // at once: its exposure comes later and draws again
}

// The frame at the largest whole factor that fits the window, centred, each
// pixel a square of that many pixels: nearest neighbour, nothing blurred.
// Drawn straight into the window's pixels where it fits them unstretched,
// else scaled aside and blitted (stretched to 4:3, or clipped).
void WindowFrontend::draw() {
    SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window_);
    if (!surface) return;
    const Uint32 black = sdl_.SDL_MapRGB(surface->format, 0, 0, 0);
    if (shown_.width <= 0 || shown_.height <= 0) {
        sdl_.SDL_FillRect(surface, nullptr, black);
        sdl_.SDL_UpdateWindowSurface(window_);
        return;
    }
    const FramePlace place = placeFrame(surface->w, surface->h, shown_.width, shown_.height, aspect_);
    const int factor = place.factor;
    const int width = shown_.width * factor;
    const int height = shown_.height * factor;
    const SDL_Rect where{place.x, place.y, place.width, place.height};
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 && place.height == height &&
        place.x + place.width <= surface->w && place.y + place.height <= surface->h) {
        fillAround(surface, where, black);
        sdl_.SDL_LockSurface(surface);
        scaleFrame(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(place.y) * surface->pitch +
                       static_cast<std::size_t>(place.x) * 4,
                   static_cast<std::size_t>(surface->pitch), factor);
        sdl_.SDL_UnlockSurface(surface);
        sdl_.SDL_UpdateWindowSurface(window_);
        return;
    }
    sdl_.SDL_FillRect(surface, nullptr, black);
    if (!picture_ || picture_->w != width || picture_->h != height) {
        if (picture_) sdl_.SDL_FreeSurface(picture_);
        picture_ = sdl_.SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    }
    if (picture_) {
        sdl_.SDL_LockSurface(picture_);
        scaleFrame(static_cast<std::uint8_t*>(picture_->pixels), static_cast<std::size_t>(picture_->pitch), factor);
        sdl_.SDL_UnlockSurface(picture_);
        SDL_Surface* shownPicture = stretchedPicture(place.height);
        SDL_Rect to = where;
        sdl_.SDL_UpperBlit(shownPicture, nullptr, surface, &to);  // what SDL_BlitSurface names
    }
    sdl_.SDL_UpdateWindowSurface(window_);
}

// The frame as 0RGB rows at `factor`, from `to` on, rows `pitch` bytes apart.
void WindowFrontend::scaleFrame(std::uint8_t* to, std::size_t pitch, int factor) const {
    const std::size_t width = static_cast<std::size_t>(shown_.width) * factor;
    for (int y = 0; y < shown_.height; ++y) {
        std::uint8_t* first = to + static_cast<std::size_t>(y) * factor * pitch;
        auto* row = reinterpret_cast<Uint32*>(first);
        const std::uint8_t* source = shown_.pixel(0, y);
        for (int x = 0; x < shown_.width; ++x, source += 3) {
            const Uint32 colour = Uint32{source[0]} << 16 | Uint32{source[1]} << 8 | source[2];
            std::fill_n(row + x * factor, factor, colour);
        }
        for (int copy = 1; copy < factor; ++copy) std::memcpy(first + copy * pitch, first, width * 4);
    }
}

// The window's black around the picture at `picture`, which lies inside it.
void WindowFrontend::fillAround(SDL_Surface* surface, const SDL_Rect& picture, Uint32 colour) {
    const int below = picture.y + picture.h, right = picture.x + picture.w;
    const SDL_Rect sides[4] = {{0, 0, surface->w, picture.y},
                               {0, below, surface->w, surface->h - below},
                               {0, picture.y, picture.x, picture.h},
                               {right, picture.y, surface->w - right, picture.h}};
    for (const SDL_Rect& side : sides)
        if (side.w > 0 && side.h > 0) sdl_.SDL_FillRect(surface, &side, colour);
}

// The scaled picture at `height` rows: itself, or stretched to them (4:3).
SDL_Surface* WindowFrontend::stretchedPicture(int height) {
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

}  // namespace

std::unique_ptr<Frontend> openWindowFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                             std::string& whyNot) {
    // Checked first, so that SDL2 is not loaded for nothing.
    if (!environment.displayServer()) {
        whyNot = "cannot open a window: no display server (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    const Sdl2* sdl = loadFunctions<Sdl2>(whyNot);
    if (!sdl) {
        whyNot = "cannot open a window: " + whyNot;
        return nullptr;
    }
    auto frontend = std::make_unique<WindowFrontend>(*sdl);
    if (!frontend->open(options, environment, whyNot)) return nullptr;
    return frontend;
}

#else

std::unique_ptr<Frontend> openWindowFrontend(const HostOptions&, const DisplayEnvironment&, std::string& whyNot) {
    whyNot = "--display=window is not available in this build (built without SDL2)";
    return nullptr;
}

#endif

}  // namespace host
