#include "host/frontends/window/window_frontend.h"

#include "host/base/sanitise.h"

#ifdef PIXVU_HAVE_SDL2
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/frontends/guest_thread.h"
#include "host/frontends/handover.h"
#include "host/frontends/window/geometry.h"
#include "host/frontends/window/keys.h"
#include "host/frontends/window/painter.h"
#include "host/frontends/window/sdl_library.h"
#include "host/frontends/window/wayland_client.h"
#include "host/frontends/window/x11_desktop.h"
#include "machine/machine.h"
#endif

namespace host {

std::string windowTitle(const std::string& name) {
    return "pixvu \xE2\x80\x94 " + sanitiseUtf8(name);  // an em dash
}

#ifdef PIXVU_HAVE_SDL2

namespace {

using Clock = std::chrono::steady_clock;

// A guest that takes this long over its first frame gets the window shown black meanwhile.
constexpr std::chrono::milliseconds kLongestHidden{250};
// A window the display server has not shown this long after it was asked to is not coming.
constexpr std::chrono::milliseconds kLongestUnseen{1000};
// How long a Wayland compositor may take over its list of what it offers.
constexpr std::chrono::milliseconds kLongestWaylandAnswer{1000};

// The display servers SDL can show a window on, as its drivers are named.
enum class Server { X11, Wayland, Other };

// The window: its event loop keeps the main thread, the guest runs on another
// and hands over finished frames, so that nothing here ever reads the
// machine while the guest changes it.
class WindowFrontend final : public Frontend {
public:
    WindowFrontend(const Sdl2& sdl, WindowStandIn standIn) : sdl_(sdl), standIn_(std::move(standIn)) {}
    ~WindowFrontend() override;

    bool open(const HostOptions& options, const DisplayEnvironment& environment, std::string& whyNot);

    int run(const std::function<int()>& guest) override;
    bool wantsFrames() const override { return true; }
    void present(const Frame& frame, FrameMoment moment) override;
    int readKey() override;
    int keyAhead() override;
    CtrlCLine* ctrlCLine() override { return &keys_.ctrlCLine(); }
    void transcript(std::string_view text) override;
    void flushTranscript() override;
    bool hidesTranscript() const override {
        const Frontend* next = successor();
        return next && next->hidesTranscript();
    }
    void fileOpened(std::string_view dosName) override;

private:
    bool openOn(Server server, bool userChoice, const HostOptions& options, const DisplayEnvironment& environment,
                std::string& whyNot);
    void closeVideo();
    bool desktopSize(int& width, int& height) const;
    void warnOfOversizedScale();
    void showWindow();
    void showThroughSdl();
    void onShown();
    void fitWindowToFrame();
    void keepOnDesktop();
    void applyFullscreen();
    void toggleFullscreen();
    void wake();
    void handle(const SDL_Event& event, GuestThread& guest);
    void takeFrame();
    void takeTitle();
    void draw();
    void close(GuestThread& guest);
    int goOnWithout(GuestThread& guest);
    Frontend* successor() const { return successor_.load(); }

    const Sdl2& sdl_;
    WindowStandIn standIn_;
    bool started_ = false;
    Server server_ = Server::Other;
    std::string x11DisplayName_;  // DISPLAY's value
    std::string serverName_;  // "Wayland (wayland-0)", "X (:0)": where the window was to be seen
    SDL_SysWMinfo system_{};  // the window as its display server knows it
    bool windowManager_ = true;  // X: whether a window manager runs, which full screen needs
    SDL_Window* window_ = nullptr;
    WindowPainter painter_{sdl_};
    Uint32 wakeEvent_ = 0;
    int scale_ = 1;
    bool scaleAsked_ = false;
    Aspect aspect_ = Aspect::Square;
    bool fullscreen_ = false;
    // Where full screen came from, on X without a window manager.
    SDL_Point windowedAt_{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED};
    bool mapped_ = false;  // shown once its first frame is drawn, so that nobody sees it empty

    KeyQueue keys_;
    FrameSlot slot_;
    std::atomic<bool> closed_{false};
    std::mutex titleMutex_;
    std::optional<std::string> titleName_;
    // Where the run goes on once the window turned out unseen: frames, keys
    // and the transcript go there from then on.
    std::mutex handOver_;
    std::unique_ptr<Frontend> standInFrontend_;
    std::atomic<Frontend*> successor_{nullptr};

    // The event loop's own.
    Frame shown_;
    bool endedWithPicture_ = false;  // the last frame of the run shows graphics (/S)
    bool lingering_ = false;         // the run is over, its picture stays until a key or close
    bool leave_ = false;
    bool seen_ = false;                   // the display server has shown the window
    std::atomic<bool> seenReported_{false};  // said so from its own thread (Wayland)
    Clock::time_point seenBy_;
    bool unseen_ = false;  // it did not show it in time
};

WindowFrontend::~WindowFrontend() {
    closeVideo();
    sdl_.SDL_Quit();
}

void WindowFrontend::closeVideo() {
    painter_.release();
    if (window_) sdl_.SDL_DestroyWindow(window_);
    if (started_) sdl_.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window_ = nullptr;
    started_ = false;
}

bool WindowFrontend::open(const HostOptions& options, const DisplayEnvironment& environment, std::string& whyNot) {
    // The STOP key is the host's SIGINT handler; SDL's own would turn it into a quit event.
    sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Xlib converts the UTF-8 title through the character type of the
    // process, which is ASCII until somebody sets it; the rest of the program
    // names its character sets itself.
    const std::string previousLocale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Wayland first, as the desktops that offer both mean; each display
    // server the environment names, one at a time, so that SDL tries no
    // other and none of them writes its complaint on standard error. The
    // user's own SDL_VIDEODRIVER chooses instead.
    std::vector<Server> servers;
    const std::string& chosen = environment.sdlVideoDriver;
    const bool userChoice = !chosen.empty();
    if (userChoice) {
        servers.push_back(chosen.rfind("wayland", 0) == 0 ? Server::Wayland
                          : chosen.rfind("x11", 0) == 0   ? Server::X11
                                                          : Server::Other);
    } else {
        if (environment.waylandDisplay()) servers.push_back(Server::Wayland);
        if (environment.x11Display()) servers.push_back(Server::X11);
    }
    std::string reasons;
    for (Server server : servers) {
        std::string why;
        if (openOn(server, userChoice, options, environment, why)) {
            if (scaleAsked_) warnOfOversizedScale();
            return true;
        }
        closeVideo();
        if (reasons.find(why) == std::string::npos) reasons += (reasons.empty() ? "" : "; ") + why;
    }
    std::setlocale(LC_CTYPE, previousLocale.c_str());
    whyNot = "cannot open a window: " + reasons;
    return false;
}

// Why SDL could not start: in our words where its video driver found no
// display server at the name the environment gave, else in SDL's.
std::string whyNoVideo(const std::string& sdlError, Server server, const DisplayEnvironment& environment) {
    if (sdlError.find("not available") == std::string::npos) return sdlError;
    if (server == Server::Wayland && environment.waylandDisplay())
        return "no Wayland display at " + environment.waylandDisplayName;
    if (server == Server::X11 && environment.x11Display()) return "no X display at " + environment.x11DisplayName;
    return sdlError;
}

bool WindowFrontend::openOn(Server server, bool userChoice, const HostOptions& options,
                            const DisplayEnvironment& environment, std::string& whyNot) {
    if (server == Server::Wayland) {
        // SDL's Wayland driver crashes where there is no seat: asked first.
        whyNot = waylandShortcoming(environment.waylandDisplayName, kLongestWaylandAnswer);
        if (!whyNot.empty()) return false;
    }
    if (!userChoice) sdl_.SDL_SetHint(SDL_HINT_VIDEODRIVER, server == Server::Wayland ? "wayland" : "x11");
    // A title bar libdecor cannot draw is asked of the compositor instead,
    // without libdecor's complaint.
    if (server != Server::X11 && !libdecorDrawsDecorations())
        sdl_.SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    // X: the window's own framebuffer, exact pixels and no GPU needed.
    // Wayland has no such thing: SDL keeps the window's pixels in a texture
    // and draws it 1:1.
    sdl_.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, server == Server::X11 ? "0" : "1");
    if (server == Server::X11 || (server == Server::Other && environment.x11Display())) {
        skipTheSystemComposeTable();
        keepXErrorsFromEndingTheRun();
    }
    if (sdl_.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        whyNot = whyNoVideo(sdl_.SDL_GetError(), server, environment);
        return false;
    }
    started_ = true;
    // SDL's stand-ins for a display show nobody anything.
    const char* driver = sdl_.SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        whyNot = "no display server SDL can reach";
        return false;
    }
    server_ = std::strcmp(driver, "wayland") == 0 ? Server::Wayland
              : std::strcmp(driver, "x11") == 0   ? Server::X11
                                                  : Server::Other;
    x11DisplayName_ = environment.x11DisplayName;
    serverName_ = server_ == Server::Wayland ? "Wayland (" + environment.waylandDisplayName + ")"
                  : server_ == Server::X11   ? "X (" + environment.x11DisplayName + ")"
                                             : std::string(driver);
    wakeEvent_ = sdl_.SDL_RegisterEvents(1);
    if (wakeEvent_ == static_cast<Uint32>(-1)) {
        whyNot = "no SDL user event left";
        return false;
    }
    aspect_ = options.aspect;
    fullscreen_ = options.fullscreen;
    scaleAsked_ = options.scale.has_value();
    int desktopWidth = 0, desktopHeight = 0;
    const bool desktopKnown = desktopSize(desktopWidth, desktopHeight);
    if (options.scale) scale_ = *options.scale;
    else if (desktopKnown) scale_ = defaultWindowScale(desktopWidth, desktopHeight);
    // Placed by the height it may grow to (480 lines), so that the whole of
    // it stays on the desktop when it does; hidden until its first frame is
    // drawn (run()).
    int top = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    if (sdl_.SDL_GetDisplayUsableBounds(0, &usable) == 0)
        top = usable.y + std::max(0, (usable.h - shownFrameHeight(kScreenWidth, kTallestScreen, aspect_) * scale_) / 2);
    window_ = sdl_.SDL_CreateWindow("pixvu", SDL_WINDOWPOS_CENTERED, top, kScreenWidth * scale_,
                                    shownFrameHeight(kScreenWidth, kStartingScreen, aspect_) * scale_,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) {
        whyNot = sdl_.SDL_GetError();
        return false;
    }
    SDL_VERSION(&system_.version);
    if (!sdl_.SDL_GetWindowWMInfo(window_, &system_)) system_.subsystem = SDL_SYSWM_UNKNOWN;
    if (server_ == Server::X11 && system_.subsystem == SDL_SYSWM_X11)
        windowManager_ = x11WindowManagerRuns(system_.info.x11.display);
    // Wayland: once shown and drawn (showWindow()); asked any earlier, SDL
    // drew the window's pixels off by the difference in height.
    if (fullscreen_ && server_ != Server::Wayland) applyFullscreen();
    // The window's pixels, had now: a display server that gives none shows nothing.
    SDL_Surface* surface = sdl_.SDL_GetWindowSurface(window_);
    if (!surface) {
        whyNot = "no surface to draw on from " + serverName_ + ": " + sdl_.SDL_GetError();
        return false;
    }
    // Touched once, so that the first picture does not wait for their pages.
    sdl_.SDL_FillRect(surface, nullptr, sdl_.SDL_MapRGB(surface->format, 0, 0, 0));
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
// is worth one line, with the size it opens at.
void WindowFrontend::warnOfOversizedScale() {
    int width = 0, height = 0;
    if (fullscreen_ || !desktopSize(width, height)) return;  // nothing known to compare with
    const int windowWidth = kScreenWidth * scale_;
    const int windowHeight = shownFrameHeight(kScreenWidth, kStartingScreen, aspect_) * scale_;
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
    if (now == width && nowHeight == height) return;
    sdl_.SDL_SetWindowSize(window_, width, height);
    keepOnDesktop();
}

// A window grown past the desktop's bottom edge moves up, as far as its top
// may go. Wayland windows are placed by the compositor alone.
void WindowFrontend::keepOnDesktop() {
    if (server_ == Server::Wayland) return;
    SDL_Rect usable;
    if (sdl_.SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    int x = 0, y = 0, width = 0, height = 0;
    sdl_.SDL_GetWindowPosition(window_, &x, &y);
    sdl_.SDL_GetWindowSize(window_, &width, &height);
    const int bottom = usable.y + usable.h;
    if (y + height <= bottom || y <= usable.y) return;
    sdl_.SDL_SetWindowPosition(window_, x, std::max(usable.y, bottom - height));
}

// Full screen as the window manager gives it; an X server without one
// gives nothing for asking, so there the window itself covers the screen.
void WindowFrontend::applyFullscreen() {
    if (windowManager_) {
        sdl_.SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    if (fullscreen_) {
        SDL_Rect screen;
        if (sdl_.SDL_GetDisplayBounds(0, &screen) != 0) return;
        if (mapped_) sdl_.SDL_GetWindowPosition(window_, &windowedAt_.x, &windowedAt_.y);
        sdl_.SDL_SetWindowPosition(window_, screen.x, screen.y);
        sdl_.SDL_SetWindowSize(window_, screen.w, screen.h);
    }
}

void WindowFrontend::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    applyFullscreen();
    fitWindowToFrame();  // the frame's height may have changed while the screen was covered
    // Back where it was, placed (centred, for one that opened full screen) at its own size.
    if (!windowManager_ && !fullscreen_) sdl_.SDL_SetWindowPosition(window_, windowedAt_.x, windowedAt_.y);
    draw();
}

void WindowFrontend::wake() {
    SDL_Event event{};
    event.type = wakeEvent_;
    sdl_.SDL_PushEvent(&event);
}

void WindowFrontend::present(const Frame& frame, FrameMoment moment) {
    {
        std::lock_guard lock(handOver_);
        if (Frontend* next = successor()) return next->present(frame, moment);
    }
    if (closed_.load()) return;
    slot_.put(frame, moment);
    wake();
}

int WindowFrontend::readKey() {
    for (;;) {
        if (Frontend* next = successor()) return next->readKey();
        const int key = keys_.pop();
        if (key != kNoKey || !successor()) return key;  // else the queue closed for the hand-over
    }
}

int WindowFrontend::keyAhead() {
    if (Frontend* next = successor()) return next->keyAhead();
    return keys_.ahead();
}

void WindowFrontend::transcript(std::string_view text) {
    if (Frontend* next = successor()) return next->transcript(text);
    Frontend::transcript(text);
}

void WindowFrontend::flushTranscript() {
    if (Frontend* next = successor()) return next->flushTranscript();
    Frontend::flushTranscript();
}

void WindowFrontend::fileOpened(std::string_view dosName) {
    if (Frontend* next = successor()) return next->fileOpened(dosName);
    {
        std::lock_guard lock(titleMutex_);
        titleName_ = std::string(dosName);
    }
    wake();
}

int WindowFrontend::run(const std::function<int()>& guest) {
    GuestThread thread(guest, [this] { wake(); });
    const auto showBy = Clock::now() + kLongestHidden;
    while (!leave_) {
        // Waits for the next event, but no longer than the window may stay
        // hidden, or unseen once shown.
        std::optional<Clock::time_point> due;
        if (!mapped_) due = showBy;
        else if (!seen_ && !closed_.load()) due = seenBy_;
        SDL_Event event;
        if (!due) {
            if (sdl_.SDL_WaitEvent(&event)) handle(event, thread);
            else close(thread);  // the event queue broke down: nobody sees the window any more
        } else {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
            if (left > 0 && sdl_.SDL_WaitEventTimeout(&event, static_cast<int>(left))) handle(event, thread);
        }
        if (seenReported_.load()) seen_ = true;
        if (!mapped_ && Clock::now() >= showBy) showWindow();  // no frame yet: a person sees that something runs
        if (mapped_ && !seen_ && !closed_.load() && Clock::now() >= seenBy_) {
            unseen_ = true;
            break;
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
    if (unseen_) return goOnWithout(thread);
    // No hide here: the window goes with the frontend, and withdrawing it
    // first only adds X requests that race the window's close.
    return thread.join();
}

// The display server did not show the window: an explicit choice of it
// ends the run (exit 2); else the run goes on where the stand-in shows it.
int WindowFrontend::goOnWithout(GuestThread& guest) {
    const std::string why = serverName_ + " did not show the window within a second";
    if (!standIn_) {
        std::fprintf(stderr, "pixvu: cannot show a window: %s\n", why.c_str());
        close(guest);
        guest.join();
        return 2;
    }
    sdl_.SDL_HideWindow(window_);
    WindowStandIn::Made next = standIn_.make();
    std::fprintf(stderr, "pixvu: %s: going on %s\n", why.c_str(), next.where.c_str());
    std::fflush(stderr);
    standInFrontend_ = std::move(next.frontend);
    Frontend& standIn = *standInFrontend_;
    // Ctrl+C from outside still raises the window's line; it reaches the
    // stand-in's. Looked at, not waited on: the line's pipe wakes the key
    // wait in progress, which must not lose that wake-up to this.
    std::atomic<bool> relaying{true};
    std::thread relay([&] {
        while (relaying.load()) {
            if (keys_.closed() && keys_.ctrlCLine().take())
                if (CtrlCLine* line = standIn.ctrlCLine()) line->raise();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int code = 0;
    try {
        // On the stand-in's guest thread, once its loop runs: the newest
        // screen first, then everything else goes there.
        code = standIn.run([&] {
            {
                std::lock_guard lock(handOver_);
                Frame newest;
                FrameMoment moment = FrameMoment::KeyWait;
                if (slot_.take(newest, moment)) standIn.present(newest, moment);
                else if (shown_.width > 0) standIn.present(shown_, FrameMoment::KeyWait);
                successor_.store(&standIn);
            }
            keys_.close();  // the key wait in progress asks the stand-in
            return guest.join();
        });
    } catch (...) {
        relaying.store(false);
        relay.join();
        throw;
    }
    relaying.store(false);
    relay.join();
    return code;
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
            if (server_ != Server::Wayland) seen_ = true;  // an X server exposes what it maps
            [[fallthrough]];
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
    seenBy_ = Clock::now() + kLongestUnseen;
    showThroughSdl();
    if (server_ == Server::Wayland) {
        // A Wayland window shows once the compositor draws it, which it says
        // for the first content committed from now on: draw()'s below.
        const bool asked = system_.subsystem == SDL_SYSWM_WAYLAND &&
                           whenShown(system_.info.wl.surface,
                                     [](void* self) {
                                         auto* frontend = static_cast<WindowFrontend*>(self);
                                         frontend->seenReported_.store(true);
                                         frontend->wake();
                                     },
                                     this);
        if (!asked) seen_ = true;  // nothing to ask with: trusted
    } else if (server_ == Server::Other) {
        seen_ = true;
    }
    draw();  // at once: its exposure comes later and draws again
    if (server_ == Server::Wayland && fullscreen_) {
        applyFullscreen();
        draw();
    }
}

// SDL's own showing, which on X waits for the server's word that the window
// is mapped: a window manager that never maps it would keep that wait, and
// the program, for ever. After the time a window may stay unseen, the word
// is sent from here, and the run goes on without the window (run()).
void WindowFrontend::showThroughSdl() {
    if (server_ != Server::X11 || system_.subsystem != SDL_SYSWM_X11) {
        sdl_.SDL_ShowWindow(window_);
        return;
    }
    std::mutex mutex;
    std::condition_variable returned;
    bool shown = false;
    const unsigned long window = system_.info.x11.window;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, kLongestUnseen, [&] { return shown; })) x11SayMapped(x11DisplayName_, window);
    });
    sdl_.SDL_ShowWindow(window_);
    {
        std::lock_guard lock(mutex);
        shown = true;
    }
    returned.notify_one();
    watch.join();
}

// The frame in the window, at the size the window really has: SDL's, unless
// the X server holds it smaller (full screen asked of a window manager that
// did not give it).
void WindowFrontend::draw() {
    std::optional<SDL_Point> serverSize;
    int width = 0, height = 0;
    if (server_ == Server::X11 && system_.subsystem == SDL_SYSWM_X11 &&
        x11WindowSize(system_.info.x11.display, system_.info.x11.window, width, height))
        serverSize = SDL_Point{width, height};
    painter_.draw(window_, shown_, aspect_, serverSize);
}

}  // namespace

std::unique_ptr<Frontend> openWindowFrontend(const HostOptions& options, const DisplayEnvironment& environment,
                                             std::string& whyNot, WindowStandIn standIn) {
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
    auto frontend = std::make_unique<WindowFrontend>(*sdl, std::move(standIn));
    if (!frontend->open(options, environment, whyNot)) return nullptr;
    return frontend;
}

#else

std::unique_ptr<Frontend> openWindowFrontend(const HostOptions&, const DisplayEnvironment&, std::string& whyNot,
                                             WindowStandIn) {
    whyNot = "--display=window is not available in this build (built without SDL2)";
    return nullptr;
}

#endif

}  // namespace host
