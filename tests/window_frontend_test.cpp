// The window for real, on an X server of the test's own (Xvfb): what it shows
// against the snapshot of the same moment, its title, its keys, STOP, closing
// it, the kept picture of /S, and --display=auto. Skipped where Xvfb or one
// of the X tools is missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend_harness.h"
#include "weston_harness.h"
#include "host/frontends/window/geometry.h"
#include "host/frontends/window/keys.h"
#include "host/frontends/window/wayland_client.h"
#include "host/frontends/window/window_frontend.h"

#ifdef PIXVU_HAVE_SDL2
#include <SDL_keycode.h>
#endif

namespace {

using namespace frontend_test;
using namespace std::chrono_literals;

// A window manager on a server, for what only a window manager does (full
// screen); evilwm, for being small. Its font is the server's own cursor font,
// which every X server has. What it writes to standard error is kept, so that
// a manager that never came up says why.
class WindowManager {
public:
    explicit WindowManager(const std::string& display) : display_(display), log_(freshDirectory("wm") / "stderr") {
        launch();
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(log_.parent_path());
    }

    // Starts it again if it has ended; what it said and how it ended go to
    // history(). A manager may lose its first connection to a server that is
    // busy starting other clients.
    void keepRunning() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return;
        history_ += "evilwm ended (" +
                    (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status))) +
                    "): " + said() + "\n";
        pid_ = -1;
        if (++launches_ < 5) launch();
    }
    const std::string& history() const { return history_; }

private:
    std::string said() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void launch() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            int quiet = ::open("/dev/null", O_WRONLY);
            int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(quiet, 1);
            ::dup2(log >= 0 ? log : quiet, 2);
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::execlp("evilwm", "evilwm", "-fn", "cursor", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    std::string display_;
    fs::path log_;
    pid_t pid_ = -1;
    int launches_ = 0;
    std::string history_;
};

// The part of an image at (x, y), width x height.
Image crop(const Image& image, int x, int y, int width, int height) {
    Image part;
    if (x < 0 || y < 0 || x + width > image.width || y + height > image.height) return part;
    part.width = width;
    part.height = height;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from = image.pixel(x, y + row);
        part.rgb.insert(part.rgb.end(), from, from + static_cast<std::size_t>(width) * 3);
    }
    return part;
}

bool allBlack(const Image& image) {
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t v) { return v == 0; });
}

// A 640 x 400 snapshot shown full screen on 1280 x 1024: factor 2, 1280 x 800
// at 112 lines from the top, on black. Empty when it is so, else what differs.
std::string fullScreenDifference(const Image& shown, const Image& snapshot) {
    if (shown.width != 1280 || shown.height != 1024)
        return "shown " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
    std::string difference = differenceFromScaled(crop(shown, 0, 112, 1280, 800), snapshot, 2);
    if (difference.empty() && !(allBlack(crop(shown, 0, 0, 1280, 112)) && allBlack(crop(shown, 0, 912, 1280, 112))))
        difference = "not black above and below";
    return difference;
}

// The XWD file format: a header of 25 big-endian words, the window's name,
// the colour map, then the pixel rows as the server holds them.
Image readXwd(const std::string& bytes) {
    auto word = [&](std::size_t index) -> std::uint32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + index * 4;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    };
    Image image;
    if (bytes.size() < 100) return image;
    const std::uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5);
    const std::uint32_t byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12);
    const std::uint32_t masks[3] = {word(14), word(15), word(16)};
    const std::uint32_t colours = word(19);
    const std::size_t start = headerSize + colours * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || bytes.size() < start + height * bytesPerLine)
        return image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const std::size_t pixelBytes = bitsPerPixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine + x * pixelBytes;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < pixelBytes; ++i) {
                std::size_t shift = byteOrder == 0 ? i : pixelBytes - 1 - i;  // 0: least significant byte first
                pixel |= std::uint32_t{p[i]} << (8 * shift);
            }
            for (int channel = 0; channel < 3; ++channel) {
                std::uint32_t mask = masks[channel];
                int low = mask ? __builtin_ctz(mask) : 0;
                image.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel] =
                    static_cast<std::uint8_t>((pixel & mask) >> low);
            }
        }
    }
    return image;
}

// What a window manager sends when its close button is pressed: the
// WM_DELETE_WINDOW protocol message. Xlib is opened at run time, so that the
// test binary needs no X library to build; the message's layout is the X
// protocol's.
struct ClientMessage {
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long window;
    unsigned long messageType;
    int format;
    long data[5];
};
union AnyEvent {
    ClientMessage message;
    long pad[24];
};

bool sendWindowClose(const std::string& display, unsigned long window) {
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto openDisplay = reinterpret_cast<void* (*)(const char*)>(::dlsym(xlib, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(::dlsym(xlib, "XInternAtom"));
    auto sendEvent = reinterpret_cast<int (*)(void*, unsigned long, int, long, AnyEvent*)>(::dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(void*)>(::dlsym(xlib, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(void*)>(::dlsym(xlib, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (void* connection = openDisplay(display.c_str())) {
            AnyEvent event{};
            event.message.type = 33;  // ClientMessage
            event.message.window = window;
            event.message.messageType = internAtom(connection, "WM_PROTOCOLS", 0);
            event.message.format = 32;
            event.message.data[0] = static_cast<long>(internAtom(connection, "WM_DELETE_WINDOW", 0));
            event.message.data[1] = 0;  // CurrentTime
            sent = sendEvent(connection, window, 0, 0, &event) != 0;
            flush(connection);
            closeDisplay(connection);
        }
    }
    ::dlclose(xlib);
    return sent;
}

class WindowFrontendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "xdotool", "xwd", "xprop", "xwininfo"})
            if (!installed(tool)) return;
        server_ = new XServer;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "one of Xvfb, xdotool, xwd, xprop and xwininfo is not installed";
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        display_ = server_->display();
        dir_ = freshDirectory("window");
        // Two pictures that differ everywhere, each smaller than the screen.
        writePicture(dir_ / "A.BMP", 200, 120, 0, [](int x, int y) { return (x + 2 * y) & 0xFF; });
        writePicture(dir_ / "B.BMP", 300, 90, 1, [](int x, int y) { return ((x / 10) ^ (y / 10)) * 37 & 0xFF; });
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The environment of a pixvu on the test's X server.
    std::map<std::string, std::optional<std::string>> onServer(const std::string& display) const {
        // In a sanitizer build, what libdbus keeps to the end is not pixvu's leak.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        std::string suppressions = "suppressions=" + std::string(PIXVU_SOURCE_DIR) +
                                   "/tests/lsan_suppressions.txt:print_suppressions=0";
        return {{"DISPLAY", display},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"LSAN_OPTIONS", lsan ? suppressions + ":" + lsan : suppressions}};
    }

    // The same with no X server at all.
    std::map<std::string, std::optional<std::string>> withoutX() const {
        auto environment = onServer("");
        environment["DISPLAY"] = std::nullopt;
        return environment;
    }

    std::unique_ptr<Child> start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--display=window", "--snapshot=shots"});
        return std::make_unique<Child>(args, dir_, onServer(display_));
    }

    std::string x(const std::string& command) const {
        return output("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
    }

    // The child's window once it has one; 0 when it has none in time.
    unsigned long windowOf(const Child& child) const {
        unsigned long window = 0;
        eventually([&] {
            std::string ids = x("xdotool search --pid " + std::to_string(child.pid()));
            return (window = ids.empty() ? 0 : std::stoul(ids)) != 0;
        });
        return window;
    }

    std::string title(unsigned long window) const { return x("xprop -id " + std::to_string(window) + " _NET_WM_NAME"); }

    Image screenshot(unsigned long window) const {
        return readXwd(x("xwd -silent -id " + std::to_string(window)));
    }

    // Waits until the window shows the snapshot scaled; the last difference when it never does.
    std::string showsSnapshot(unsigned long window, const std::string& snapshot, int factor) const {
        std::string difference;
        eventually([&] {
            Image expected = readPng(dir_ / "shots" / snapshot);  // it may be still being written
            difference = expected.width == 0 ? "no snapshot " + snapshot
                                             : differenceFromScaled(screenshot(window), expected, factor);
            return difference.empty();
        }, 10s);
        return difference;
    }

    // A key pressed in the window; it takes the focus first, once it is on the screen.
    void key(unsigned long window, const std::string& name) const {
        const std::string id = std::to_string(window);
        EXPECT_TRUE(eventually([&] { return x("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
        x("xdotool windowfocus --sync " + id + " key " + name);
    }

    bool snapshotAppears(const std::string& name) const {
        return eventually([&] { return fs::exists(dir_ / "shots" / name); });
    }

    // The run is at key wait `wait` (its snapshot is there) and at no later one.
    bool waitsAt(int wait) const {
        char shot[16], next[16];
        std::snprintf(shot, sizeof shot, "%04d.png", wait);
        std::snprintf(next, sizeof next, "%04d.png", wait + 1);
        if (!snapshotAppears(shot)) return false;
        std::this_thread::sleep_for(300ms);
        return !fs::exists(dir_ / "shots" / next);
    }

    static XServer* server_;
    std::string display_;  // the X server this test's pixvu runs on
    fs::path dir_;
};

XServer* WindowFrontendTest::server_ = nullptr;

TEST_F(WindowFrontendTest, ShowsEachPictureAsItsSnapshotScaledAndKeysMoveOn) {
    struct Case {
        std::vector<std::string> args;
        int factor;  // 2: what fits 1280 x 1024 by default
        int lines;
    };
    const Case cases[] = {
        {{"--scale=1", "A.BMP", "B.BMP"}, 1, 400},
        {{"A.BMP", "B.BMP"}, 2, 400},
        {{"--scale=1", "/V", "A.BMP", "B.BMP"}, 1, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        fs::remove_all(dir_ / "shots");
        auto child = start(c.args);
        ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
        const unsigned long window = windowOf(*child);
        ASSERT_NE(window, 0u);

        Image first = screenshot(window);
        EXPECT_EQ(first.width, 640 * c.factor);
        EXPECT_EQ(first.height, c.lines * c.factor);
        EXPECT_EQ(showsSnapshot(window, "0001.png", c.factor), "");
        EXPECT_TRUE(eventually([&] { return title(window).find("\"pixvu \xE2\x80\x94 A.BMP\"") != std::string::npos; }))
            << title(window);

        key(window, "space");
        ASSERT_TRUE(snapshotAppears("0002.png"));
        EXPECT_EQ(showsSnapshot(window, "0002.png", c.factor), "");
        EXPECT_NE(title(window).find("B.BMP"), std::string::npos) << title(window);

        key(window, "Return");
        EXPECT_EQ(child->wait(), 0) << child->standardError();
        EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
    }
}

TEST_F(WindowFrontendTest, ClosingTheWindowIsStopAndEndsTheKeyWait) {
    auto child = start({"--scale=1", "A.BMP", "B.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(sendWindowClose(server_->display(), window));
    EXPECT_EQ(child->wait(), 1) << child->standardError();
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));  // the second picture never came
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
    EXPECT_EQ(child->standardError(), "");
}

// Ctrl+C, typed or as SIGINT, breaks the key wait at once, as DOS does;
// Pause is the PC-98's STOP, which the program acts on after the wait.
TEST_F(WindowFrontendTest, CtrlCAndSigintBreakAtOnceAndPauseIsStopAfterTheKeyWait) {
    for (std::string press : {"ctrl+c", "SIGINT", "Pause"}) {
        SCOPED_TRACE(press);
        fs::remove_all(dir_ / "shots");
        auto child = start({"--scale=1", "A.BMP", "B.BMP"});
        ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
        const unsigned long window = windowOf(*child);
        ASSERT_NE(window, 0u);
        if (press == "SIGINT") ::kill(child->pid(), SIGINT);  // Ctrl+C in the terminal pixvu was started from
        else key(window, press);
        if (press == "Pause") {
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(child->running()) << "STOP ended the key wait";
            key(window, "a");
            EXPECT_EQ(child->wait(), 1) << child->standardError();
        } else {
            EXPECT_EQ(child->wait(kAtOnce), 130) << child->standardError();
            EXPECT_NE(child->standardOutput().find("^C\n"), std::string::npos) << "DOS echoes the break";
        }
        EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
        EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
    }
}

TEST_F(WindowFrontendTest, WithSTheLastPictureStaysUntilAKeyOrClose) {
    for (bool closeIt : {false, true}) {
        SCOPED_TRACE(closeIt ? "close" : "key");
        fs::remove_all(dir_ / "shots");
        auto child = start({"--scale=1", "/S", "A.BMP"});
        ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
        const unsigned long window = windowOf(*child);
        ASSERT_NE(window, 0u);
        key(window, "space");
        ASSERT_TRUE(snapshotAppears("exit.png"));
        EXPECT_EQ(showsSnapshot(window, "exit.png", 1), "");
        EXPECT_TRUE(child->running()) << "the window closed with the run";
        if (closeIt) ASSERT_TRUE(sendWindowClose(server_->display(), window));
        else key(window, "space");
        EXPECT_EQ(child->wait(), 0) << child->standardError();  // the viewer's own code
    }
}

TEST_F(WindowFrontendTest, AutoOpensAWindowWhereADisplayServerAnswersElseGoesOn) {
    std::vector<std::string> args = {"--snapshot=shots", "--scale=1", "A.BMP"};
    auto child = std::make_unique<Child>(args, dir_, onServer(server_->display()));
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u) << child->standardError();
    ASSERT_TRUE(snapshotAppears("0001.png"));
    key(window, "space");
    EXPECT_EQ(child->wait(), 0) << child->standardError();

    // No X server on that display, standard input no terminal: none, which
    // reads the keys from standard input and goes on at its end.
    fs::remove_all(dir_ / "shots");
    child = std::make_unique<Child>(args, dir_, onServer(":65000"));
    EXPECT_EQ(child->wait(), 0) << child->standardError();
    EXPECT_EQ(child->standardError(), "");
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
}

TEST_F(WindowFrontendTest, WithoutADisplayTheWindowCannotStart) {
    Child child({"--display=window", "A.BMP"}, dir_,
                {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(child.wait(), 2);
    std::string error = child.standardError();
    EXPECT_EQ(error.rfind("pixvu: cannot open a window", 0), 0u) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(child.standardOutput(), "");

    // A display named where no server answers: said in our words, not SDL's.
    Child nobody({"--display=window", "A.BMP"}, dir_, onServer(":65000"));
    EXPECT_EQ(nobody.wait(), 2);
    EXPECT_EQ(nobody.standardError(), "pixvu: cannot open a window: no X display at :65000\n");
}

// A PC-98 key's code goes into the key buffer whole, and the program reads it
// byte by byte: each byte answers one key wait.
TEST_F(WindowFrontendTest, EachByteOfAKeyAnswersOneKeyWait) {
    for (const char* name : {"C.BMP", "D.BMP", "E.BMP"})
        writePicture(dir_ / name, 64, 32, 2, [](int x, int y) { return x * 4 + y; });
    auto child = start({"--scale=1", "A.BMP", "B.BMP", "C.BMP", "D.BMP", "E.BMP"});
    ASSERT_TRUE(waitsAt(1)) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    struct Press {
        const char* key;  // as xdotool names it
        int waits;        // the bytes of its PC-98 code
    };
    const Press presses[] = {
        {"Up", 1},       // 0Bh
        {"F1", 2},       // f·1: ESC S
        {"Prior", 0},    // ROLL DOWN: nothing
        {"Home", 1},     // HOME/CLR: 1Ah
    };
    int wait = 1;
    for (const Press& press : presses) {
        SCOPED_TRACE(press.key);
        key(window, press.key);
        wait += press.waits;
        EXPECT_TRUE(waitsAt(wait));
        EXPECT_TRUE(child->running());
    }
    key(window, "Down");  // the fifth picture's wait
    EXPECT_EQ(child->wait(), 0) << child->standardError();
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
}

// --aspect=4:3: 640 x 400 as tall as 640 x 480, zoomed by a whole factor
// first; 640 x 480 (/V) stays as the snapshot is.
TEST_F(WindowFrontendTest, FourThreeShowsFourHundredLinesAsTallAsFourEighty) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "/V" : "400 lines");
        fs::remove_all(dir_ / "shots");
        std::vector<std::string> args = {"--aspect=4:3", "--scale=2", "A.BMP"};
        if (tall) args.insert(args.begin() + 2, "/V");
        auto child = start(args);
        ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
        const unsigned long window = windowOf(*child);
        ASSERT_NE(window, 0u);
        std::string difference;
        EXPECT_TRUE(eventually([&] {
            Image shown = screenshot(window);
            Image snapshot = readPng(dir_ / "shots" / "0001.png");
            if (shown.width != 1280 || shown.height != 960 || snapshot.height == 0) {
                difference = "shown " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
                return false;
            }
            if (tall) {
                difference = differenceFromScaled(shown, snapshot, 2);
                return difference.empty();
            }
            // The first and the last two rows are the snapshot's first and last
            // row zoomed; every row between lies between two neighbouring rows of
            // the zoomed snapshot, at most one of whose rows it is not.
            difference = differenceFromScaled(crop(shown, 0, 0, 1280, 2), crop(snapshot, 0, 0, 640, 1), 2) +
                         differenceFromScaled(crop(shown, 0, 958, 1280, 2), crop(snapshot, 0, 399, 640, 1), 2);
            for (int y = 2; y < 958 && difference.empty(); ++y) {
                const int from = std::min(399, y * 400 / 960);  // the snapshot's row this one shows
                for (int x = 0; x < 1280 && difference.empty(); ++x) {
                    for (int channel = 0; channel < 3; ++channel) {
                        int a = snapshot.pixel(x / 2, std::max(0, from - 1))[channel];
                        int b = snapshot.pixel(x / 2, std::min(399, from + 1))[channel];
                        int c = snapshot.pixel(x / 2, from)[channel];
                        int v = shown.pixel(x, y)[channel];
                        if (v < std::min({a, b, c}) || v > std::max({a, b, c}))
                            difference = "row " + std::to_string(y) + " column " + std::to_string(x) + " is " +
                                         std::to_string(v) + ", outside its neighbours";
                    }
                }
            }
            return difference.empty();
        }, 10s)) << difference;
        key(window, "space");
        EXPECT_EQ(child->wait(), 0) << child->standardError();
    }
}

// --fullscreen and Alt+Enter, under a window manager: the picture whole-factor,
// centred on black; back in a window, the window is the picture's size again.
TEST_F(WindowFrontendTest, FullScreenShowsTheWholeFactorPictureCentredOnBlack) {
    if (!installed("evilwm")) GTEST_SKIP() << "evilwm is not installed";
    XServer server;  // of its own, so that no other test runs under a window manager
    ASSERT_FALSE(server.display().empty());
    WindowManager manager(server.display());
    display_ = server.display();
    ASSERT_TRUE(eventually([&] {
        manager.keepRunning();
        return x("xprop -root _NET_SUPPORTED").find("FULLSCREEN") != std::string::npos;
    })) << manager.history() << "the root window's properties: " << x("xprop -root");

    auto child = start({"--fullscreen", "--scale=1", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    std::string difference;
    EXPECT_TRUE(eventually([&] {
        difference = fullScreenDifference(screenshot(window), readPng(dir_ / "shots" / "0001.png"));
        return difference.empty();
    }, 10s)) << difference;

    key(window, "alt+Return");
    EXPECT_TRUE(eventually([&] { return screenshot(window).width == 640; }, 10s));
    EXPECT_EQ(showsSnapshot(window, "0001.png", 1), "");
    EXPECT_TRUE(child->running()) << "Alt+Enter answered the key wait";
    key(window, "space");
    EXPECT_EQ(child->wait(), 0) << child->standardError();
}

// A window the user resizes: larger, the picture at the factor that fits,
// centred on black; smaller than the frame, its top left part, clipped.
TEST_F(WindowFrontendTest, AResizedWindowCentresThePictureOrClipsItWhereTooSmall) {
    auto child = start({"--scale=1", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(showsSnapshot(window, "0001.png", 1), "");
    const Image snapshot = readPng(dir_ / "shots" / "0001.png");
    const std::string id = std::to_string(window);
    struct Case {
        int width, height;
        int factor, x, y;  // where the picture goes
    };
    const Case cases[] = {{700, 460, 1, 30, 30}, {1280, 900, 2, 0, 50}, {300, 200, 1, 0, 0}};
    x("xdotool windowmove " + id + " 0 0");  // all of it on the screen, which is what xwd reads
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        x("xdotool windowsize " + id + " " + std::to_string(c.width) + " " + std::to_string(c.height));
        std::string difference;
        EXPECT_TRUE(eventually([&] {
            const Image shown = screenshot(window);
            if (shown.width != c.width || shown.height != c.height) {
                difference = "shown " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
                return false;
            }
            if (c.width < 640) {
                difference = differenceFromScaled(shown, crop(snapshot, 0, 0, c.width, c.height), 1);
                return difference.empty();
            }
            const int width = 640 * c.factor, height = 400 * c.factor;
            difference = differenceFromScaled(crop(shown, c.x, c.y, width, height), snapshot, c.factor);
            const bool black = allBlack(crop(shown, 0, 0, c.width, c.y)) &&
                               allBlack(crop(shown, 0, c.y + height, c.width, c.height - c.y - height)) &&
                               allBlack(crop(shown, 0, c.y, c.x, height)) &&
                               allBlack(crop(shown, c.x + width, c.y, c.width - c.x - width, height));
            if (difference.empty() && !black) difference = "not black around the picture";
            return difference.empty();
        }, 10s)) << difference;
    }
    key(window, "space");
    EXPECT_EQ(child->wait(), 0) << child->standardError();
}

TEST_F(WindowFrontendTest, AScaleLargerThanTheDesktopIsWarnedOfAndKept) {
    auto child = start({"--scale=3", "A.BMP"});  // 1920 x 1200 on 1280 x 1024, as it opens
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    // Past the screen's edges, where no screenshot reaches: its size says it.
    EXPECT_TRUE(eventually([&] {
        std::string info = x("xwininfo -id " + std::to_string(window));
        return info.find("Width: 1920") != std::string::npos && info.find("Height: 1200") != std::string::npos;
    })) << x("xwininfo -id " + std::to_string(window));
    key(window, "space");
    EXPECT_EQ(child->wait(), 0);
    EXPECT_EQ(child->standardError(),
              "pixvu: warning: --scale=3 makes a 1920x1200 window, larger than the desktop (1280x1024)\n");
}

TEST(WindowFrontend, TheFrameGoesCentredAtTheLargestWholeFactor) {
    using host::Aspect;
    struct Case {
        int windowWidth, windowHeight, frameHeight;
        Aspect aspect;
        host::FramePlace place;  // factor, x, y, width, height
    };
    const Case cases[] = {
        {1280, 800, 400, Aspect::Square, {2, 0, 0, 1280, 800}},
        {1280, 1024, 400, Aspect::Square, {2, 0, 112, 1280, 800}},
        {1280, 1024, 480, Aspect::Square, {2, 0, 32, 1280, 960}},
        {1280, 1024, 400, Aspect::FourThree, {2, 0, 32, 1280, 960}},  // 400 lines stretched to 480
        {1280, 1024, 480, Aspect::FourThree, {2, 0, 32, 1280, 960}},  // already 4:3
        {1920, 1080, 400, Aspect::FourThree, {2, 320, 60, 1280, 960}},
        {1919, 1200, 400, Aspect::Square, {2, 319, 200, 1280, 800}},
        {1279, 1024, 400, Aspect::Square, {1, 319, 312, 640, 400}},
        {640, 479, 400, Aspect::FourThree, {1, 0, 0, 640, 480}},  // never below 1, not past the corner
        {300, 200, 400, Aspect::Square, {1, 0, 0, 640, 400}},
    };
    for (const Case& c : cases) {
        host::FramePlace got = host::placeFrame(c.windowWidth, c.windowHeight, 640, c.frameHeight, c.aspect);
        const std::string label = std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight) + " " +
                                  std::to_string(c.frameHeight);
        EXPECT_EQ(got.factor, c.place.factor) << label;
        EXPECT_EQ(got.x, c.place.x) << label;
        EXPECT_EQ(got.y, c.place.y) << label;
        EXPECT_EQ(got.width, c.place.width) << label;
        EXPECT_EQ(got.height, c.place.height) << label;
    }
}

// The 4:3 stretch after a whole-factor zoom: rows copied inside the zoomed
// rows' blocks, a blend of two rows only where blocks meet.
TEST(WindowFrontend, TheStretchBlendsOnlyAtTheSeamsOfTheZoom) {
    const int width = 3, rows = 10, toRows = 12;  // 5 rows at factor 2, stretched by 1.2
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) picture[static_cast<std::size_t>(y) * width + x] = 0x010101u * (y / 2 * 60);
    std::vector<std::uint32_t> stretched(static_cast<std::size_t>(width) * toRows, 0xDEADBEEF);
    host::stretchRows(picture.data(), width, rows, width * 4, stretched.data(), toRows, width * 4);
    // Row y samples the zoomed rows at (y + 1/2) * 10 / 12 - 1/2: for row 2 that
    // is 1.583, 58 % of the way from zoomed row 1 (level 0) to row 2 (level 60).
    const int levels[toRows] = {0, 0, 35, 60, 75, 120, 120, 165, 180, 205, 240, 240};
    for (int y = 0; y < toRows; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(stretched[static_cast<std::size_t>(y) * width + x], 0x010101u * levels[y]) << "row " << y;
}

// A compositor that takes the connection and never answers is given up in
// the time allowed, before SDL, which would wait for it for ever, is started.
TEST(WindowFrontend, ASilentWaylandCompositorIsGivenUp) {
    if (void* wayland = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL)) ::dlclose(wayland);
    else GTEST_SKIP() << "libwayland-client.so.0 is not installed";
    const fs::path dir = freshDirectory("silent");
    const std::string socketPath = (dir / "wayland-silent").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);  // connections wait in the backlog, never accepted
    EXPECT_EQ(host::waylandShortcoming(socketPath, 200ms), "the Wayland compositor at " + socketPath + " does not answer");
    ::close(listener);
    fs::remove(socketPath);
    EXPECT_EQ(host::waylandShortcoming(socketPath, 200ms), "no Wayland display at " + socketPath);
    fs::remove_all(dir);
}

TEST(WindowFrontend, DefaultScaleIsTheLargestThatFitsUpToThree) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {{1280, 1024, 2}, {1920, 1080, 2}, {1920, 1440, 3}, {3840, 2160, 3},
                          {1279, 1024, 1}, {1920, 959, 1},  {800, 600, 1},   {320, 200, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(host::defaultWindowScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

// The README's first command, past its set-up and build: the samples of this
// build in a window, each as its snapshot shows it, a key for each.
TEST_F(WindowFrontendTest, TheSamplesCommandShowsEverySampleInAWindow) {
    const fs::path build = fs::path(PIXVU_BINARY).parent_path();
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(build / "samples"))
        if (entry.path().extension() == ".BMP") samples.push_back(entry.path());
    ASSERT_GE(samples.size(), 6u) << "the samples target makes them";
    Child child({build.string(), "--scale=1", "--snapshot=shots"}, dir_, onServer(server_->display()),
                std::string(PIXVU_SOURCE_DIR) + "/scripts/show-samples.sh");
    unsigned long window = 0;
    for (std::size_t i = 1; i <= samples.size(); ++i) {
        char shot[16];
        std::snprintf(shot, sizeof shot, "%04zu.png", i);
        ASSERT_TRUE(snapshotAppears(shot)) << child.standardError();
        if (!window) {
            // The script's child is the pixvu that owns the window.
            std::string ids;
            ASSERT_TRUE(eventually([&] {
                std::string pid = output("pgrep -P " + std::to_string(child.pid()));
                return !pid.empty() && !(ids = x("xdotool search --pid " + pid)).empty();
            }));
            window = std::stoul(ids);
        }
        EXPECT_EQ(showsSnapshot(window, shot, 1), "") << shot;
        key(window, "space");
    }
    EXPECT_EQ(child.wait(), 0) << child.standardError();
}

TEST(WindowFrontend, KeysAreTheBytesADosProgramReads) {
    EXPECT_EQ(host::textKeyBytes("aZ9 ~"), "aZ9 ~");
    EXPECT_EQ(host::textKeyBytes("\xEF\xBD\xB1"), "\xB1");          // half-width katakana A
    EXPECT_EQ(host::textKeyBytes("\xE3\x81\x82"), "\x82\xA0");      // hiragana A, two bytes
    EXPECT_EQ(host::textKeyBytes("\xF0\x9F\x98\x80"), "");          // nothing in Shift-JIS
    EXPECT_EQ(host::textKeyBytes("\xFF" "b\x80"), "b");             // broken UTF-8 is passed over
    // The title takes the name as the machine reports an opened file, UTF-8.
    EXPECT_EQ(host::windowTitle("PIC\x1B" "1.BMP"), "pixvu \xE2\x80\x94 PIC?1.BMP");
    EXPECT_EQ(host::windowTitle("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.BMP"),
              "pixvu \xE2\x80\x94 \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.BMP");
    EXPECT_EQ(host::windowTitle("c1\xC2\x9B\x7F\xFF\xE3\x83.bmp"),
              "pixvu \xE2\x80\x94 c1??\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.bmp");
    // A right-to-left override would turn the title around: "pmb.TXT" shown for "TXT.bmp".
    EXPECT_EQ(host::windowTitle("A\xE2\x80\xAETXT.bmp"), "pixvu \xE2\x80\x94 A?TXT.bmp");
#ifdef PIXVU_HAVE_SDL2
    using Action = host::WindowKey::Action;
    struct Case {
        int key;
        unsigned modifiers;
        std::string bytes;  // what PC-98 MS-DOS gives for the key it stands for
        Action action = Action::Type;
    };
    const std::string esc = "\x1B";
    const Case cases[] = {
        {SDLK_RETURN, 0, "\r"},                  {SDLK_KP_ENTER, 0, "\r"},
        {SDLK_ESCAPE, 0, esc},                   {SDLK_BACKSPACE, 0, "\x08"},
        {SDLK_TAB, 0, "\t"},                     {SDLK_UP, 0, "\x0B"},
        {SDLK_DOWN, 0, "\x0A"},                  {SDLK_LEFT, 0, "\x08"},
        {SDLK_RIGHT, 0, "\x0C"},                 {SDLK_HOME, 0, "\x1A"},              // HOME/CLR
        {SDLK_HOME, KMOD_LSHIFT, "\x1E"},        {SDLK_END, 0, ""},                   // HELP: empty
        {SDLK_PAGEUP, 0, ""},                    {SDLK_PAGEDOWN, 0, ""},              // ROLL DOWN, ROLL UP
        {SDLK_INSERT, 0, esc + "P"},             {SDLK_DELETE, 0, esc + "D"},
        {SDLK_F1, 0, esc + "S"},                 {SDLK_F2, 0, esc + "T"},
        {SDLK_F3, 0, esc + "U"},                 {SDLK_F4, 0, esc + "V"},
        {SDLK_F5, 0, esc + "W"},                 {SDLK_F6, 0, esc + "E"},
        {SDLK_F7, 0, esc + "J"},                 {SDLK_F8, 0, esc + "P"},
        {SDLK_F9, 0, esc + "Q"},                 {SDLK_F10, 0, esc + "Z"},
        {SDLK_F1, KMOD_RSHIFT, "dir a:\r"},      {SDLK_F6, KMOD_LSHIFT, "chkdsk a:\r"},
        {SDLK_F10, KMOD_LSHIFT, "time\r"},       {SDLK_F1, KMOD_LCTRL, ""},
        {SDLK_F11, 0, ""},                       {SDLK_F15, 0, ""},                   // vf·1, vf·5: empty
        {SDLK_KP_7, 0, "7"},                     {SDLK_KP_0, 0, "0"},                 // Num Lock off
        {SDLK_KP_PERIOD, 0, "."},                {SDLK_KP_7, KMOD_NUM, ""},           // on: it comes as text
        {SDLK_KP_MINUS, 0, ""},                  {SDLK_a, KMOD_RCTRL, "\x01"},
        {SDLK_z, KMOD_LCTRL, "\x1A"},            {SDLK_c, 0, ""},
        {SDLK_SPACE, 0, ""},                     {SDLK_LSHIFT, KMOD_LSHIFT, ""},
        {SDLK_PAUSE, 0, "", Action::Stop},       {SDLK_c, KMOD_LCTRL, "\x03", Action::Type},
        {SDLK_RETURN, KMOD_LALT, "", Action::ToggleFullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, "", Action::ToggleFullscreen},
    };
    for (const Case& c : cases) {
        host::WindowKey got = host::windowKey(c.key, c.modifiers);
        EXPECT_EQ(got.action, c.action) << c.key << " with " << c.modifiers;
        EXPECT_EQ(std::string(got.bytes), c.bytes) << c.key << " with " << c.modifiers;
    }
#endif
}


// Where `expected` at `factor` lies whole in `screen`, if it does.
std::optional<std::pair<int, int>> findScaled(const Image& screen, const Image& expected, int factor) {
    const int width = expected.width * factor, height = expected.height * factor;
    if (expected.width == 0) return std::nullopt;
    auto matches = [&](int left, int top) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::memcmp(screen.pixel(left + x, top + y), expected.pixel(x / factor, y / factor), 3) != 0)
                    return false;
        return true;
    };
    for (int y = 0; y + height <= screen.height; ++y)
        for (int x = 0; x + width <= screen.width; ++x)
            if (matches(x, y)) return std::make_pair(x, y);
    return std::nullopt;
}

// A number xwininfo reports ("Height: 960").
int windowInfo(const std::string& info, const std::string& field) {
    const std::size_t at = info.find(field + ":");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + field.size() + 1);
}

// Without a window manager nobody grants full screen: the window itself
// covers the screen, drawn at the size it has. A /V window is placed by the
// 480 lines it grows to, so that all of it stays on the screen.
TEST_F(WindowFrontendTest, WithoutAWindowManagerFullScreenCoversTheScreenAndVStaysOnIt) {
    auto child = start({"--fullscreen", "--scale=1", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    const unsigned long window = windowOf(*child);
    ASSERT_NE(window, 0u);
    std::string difference;
    EXPECT_TRUE(eventually([&] {
        const std::string info = x("xwininfo -id " + std::to_string(window));
        if (windowInfo(info, "Absolute upper-left X") != 0 || windowInfo(info, "Absolute upper-left Y") != 0) {
            difference = info;
            return false;
        }
        difference = fullScreenDifference(screenshot(window), readPng(dir_ / "shots" / "0001.png"));
        return difference.empty();
    }, 10s)) << difference;
    key(window, "alt+Return");
    EXPECT_TRUE(eventually([&] { return screenshot(window).width == 640; }, 10s));
    EXPECT_EQ(showsSnapshot(window, "0001.png", 1), "");
    // Back in a window, centred on the screen at its own size.
    std::string windowed;
    EXPECT_TRUE(eventually([&] {
        windowed = x("xwininfo -id " + std::to_string(window));
        return windowInfo(windowed, "Absolute upper-left X") == 320 &&
               windowInfo(windowed, "Absolute upper-left Y") == 312;
    })) << windowed;
    key(window, "space");
    EXPECT_EQ(child->wait(), 0) << child->standardError();

    // The default zoom on 1280 x 1024 is 2: 1280 x 960 with /V, all of it on the screen.
    fs::remove_all(dir_ / "shots");
    auto tall = start({"/V", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << tall->standardError();
    const unsigned long tallWindow = windowOf(*tall);
    ASSERT_NE(tallWindow, 0u);
    EXPECT_EQ(showsSnapshot(tallWindow, "0001.png", 2), "");
    const std::string info = x("xwininfo -id " + std::to_string(tallWindow));
    EXPECT_EQ(windowInfo(info, "Height"), 960) << info;
    EXPECT_LE(windowInfo(info, "Absolute upper-left Y") + windowInfo(info, "Height"), 1024) << info;
    EXPECT_GE(windowInfo(info, "Absolute upper-left Y"), 0) << info;
    key(tallWindow, "space");
    EXPECT_EQ(tall->wait(), 0) << tall->standardError();
}

// A window manager that never lets a window be seen: asked to map one, it
// maps it inside a frame of its own that it never maps (the window gets its
// MapNotify, and no exposure ever), or, hung, it does nothing at all. Xlib
// is opened at run time, as for sendWindowClose; the events' layouts are the
// X protocol's.
class WindowManagerThatHidesWindows {
public:
    enum class Way { IntoAHiddenFrame, NotAtAll };
    WindowManagerThatHidesWindows(const std::string& display, Way way) : way_(way) {
        xlib_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!xlib_) return;
        auto openDisplay = reinterpret_cast<void* (*)(const char*)>(::dlsym(xlib_, "XOpenDisplay"));
        auto selectInput = reinterpret_cast<int (*)(void*, unsigned long, long)>(::dlsym(xlib_, "XSelectInput"));
        auto sync = reinterpret_cast<int (*)(void*, int)>(::dlsym(xlib_, "XSync"));
        root_ = reinterpret_cast<unsigned long (*)(void*)>(::dlsym(xlib_, "XDefaultRootWindow"));
        pending_ = reinterpret_cast<int (*)(void*)>(::dlsym(xlib_, "XPending"));
        nextEvent_ = reinterpret_cast<int (*)(void*, Event*)>(::dlsym(xlib_, "XNextEvent"));
        createWindow_ = reinterpret_cast<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                           unsigned long, unsigned long)>(
            ::dlsym(xlib_, "XCreateSimpleWindow"));
        reparent_ = reinterpret_cast<int (*)(void*, unsigned long, unsigned long, int, int)>(
            ::dlsym(xlib_, "XReparentWindow"));
        map_ = reinterpret_cast<int (*)(void*, unsigned long)>(::dlsym(xlib_, "XMapWindow"));
        flush_ = reinterpret_cast<int (*)(void*)>(::dlsym(xlib_, "XFlush"));
        if (!openDisplay || !selectInput || !sync || !root_ || !pending_ || !nextEvent_ || !createWindow_ ||
            !reparent_ || !map_ || !flush_ || !(connection_ = openDisplay(display.c_str())))
            return;
        selectInput(connection_, root_(connection_), 1L << 20);  // SubstructureRedirectMask
        sync(connection_, 0);
        loop_ = std::thread([this] { serve(); });
    }
    ~WindowManagerThatHidesWindows() {
        running_ = false;
        if (loop_.joinable()) loop_.join();
        if (connection_) reinterpret_cast<int (*)(void*)>(::dlsym(xlib_, "XCloseDisplay"))(connection_);
        if (xlib_) ::dlclose(xlib_);
    }
    bool running() const { return connection_ != nullptr; }

private:
    struct MapRequest {
        int type;
        unsigned long serial;
        int sendEvent;
        void* display;
        unsigned long parent;
        unsigned long window;
    };
    union Event {
        int type;
        MapRequest request;
        long pad[24];
    };
    void serve() {
        while (running_) {
            if (pending_(connection_) == 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            Event event{};
            nextEvent_(connection_, &event);
            if (event.type != 20 || way_ == Way::NotAtAll) continue;  // MapRequest
            const unsigned long frame = createWindow_(connection_, root_(connection_), 0, 0, 16, 16, 0, 0, 0);
            reparent_(connection_, event.request.window, frame, 0, 0);
            map_(connection_, event.request.window);
            flush_(connection_);
        }
    }

    Way way_;
    void* xlib_ = nullptr;
    void* connection_ = nullptr;
    unsigned long (*root_)(void*) = nullptr;
    int (*pending_)(void*) = nullptr;
    int (*nextEvent_)(void*, Event*) = nullptr;
    unsigned long (*createWindow_)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                   unsigned long) = nullptr;
    int (*reparent_)(void*, unsigned long, unsigned long, int, int) = nullptr;
    int (*map_)(void*, unsigned long) = nullptr;
    int (*flush_)(void*) = nullptr;
    std::atomic<bool> running_{true};
    std::thread loop_;
};

// A window its display server never shows: --display=auto says so in one
// line and goes on without it; --display=window ends with 2.
TEST_F(WindowFrontendTest, AWindowNeverShownGoesOnWithoutItOrEndsWithTwo) {
    using Way = WindowManagerThatHidesWindows::Way;
    for (Way way : {Way::IntoAHiddenFrame, Way::NotAtAll}) {
        SCOPED_TRACE(way == Way::NotAtAll ? "never mapped" : "mapped into a hidden frame");
        XServer server;  // of its own, for the manager that hides windows
        ASSERT_FALSE(server.display().empty());
        WindowManagerThatHidesWindows manager(server.display(), way);
        ASSERT_TRUE(manager.running());
        fs::remove_all(dir_ / "shots");
        Child automatic({"--snapshot=shots", "--scale=1", "A.BMP", "B.BMP"}, dir_, onServer(server.display()));
        EXPECT_EQ(automatic.wait(), 0) << automatic.standardError();
        EXPECT_EQ(automatic.standardError(), "pixvu: X (" + server.display() +
                                                 ") did not show the window within a second: going on without a "
                                                 "display (the key waits read standard input)\n");
        for (const char* shot : {"0001.png", "0002.png", "exit.png"})
            EXPECT_TRUE(fs::exists(dir_ / "shots" / shot)) << shot;

        Child chosen({"--display=window", "A.BMP"}, dir_, onServer(server.display()));
        EXPECT_EQ(chosen.wait(), 2);
        EXPECT_EQ(chosen.standardError(),
                  "pixvu: cannot show a window: X (" + server.display() + ") did not show the window within a second\n");
    }
}

// On Wayland (WAYLAND_DISPLAY set beside DISPLAY, as on GNOME and KDE): the
// window opens there, shows each picture as its snapshot, zoomed and 4:3,
// takes keys, STOP, Ctrl+C and full screen, and says nothing on stderr.
TEST_F(WindowFrontendTest, OnWaylandTheWindowShowsThePicturesAndTakesKeys) {
    if (!installed("weston")) GTEST_SKIP() << "weston is not installed";
    XServer server;  // Weston's own, whose root window shows what Weston shows
    ASSERT_FALSE(server.display().empty());
    display_ = server.display();
    Weston weston(server.display());
    ASSERT_TRUE(weston.ready()) << weston.log();
    auto onWayland = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--display=window", "--snapshot=shots"});
        return std::make_unique<Child>(args, dir_, weston.with(onServer(server.display())));
    };
    auto screen = [&] { return readXwd(x("xwd -silent -root")); };
    // Where the snapshot shows at `factor` on Weston's screen.
    auto shown = [&](const std::string& snapshot, int factor) {
        std::optional<std::pair<int, int>> at;
        eventually([&] {
            Image expected = readPng(dir_ / "shots" / snapshot);
            return (at = findScaled(screen(), expected, factor)).has_value();
        }, 10s);
        return at;
    };
    // Keys go to the X window under the pointer: Weston's, which hands them to
    // the focused Wayland window. The pointer stays in its top left corner,
    // on Weston's panel, where the cursor Weston draws covers no window.
    auto press = [&](const std::string& keys) { x("xdotool mousemove 2 2 key " + keys); };
    x("xdotool mousemove 2 2");

    auto child = onWayland({"--scale=1", "A.BMP", "B.BMP", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError() << weston.log();
    EXPECT_TRUE(shown("0001.png", 1)) << child->standardError();
    EXPECT_EQ(x("xdotool search --pid " + std::to_string(child->pid())), "") << "an X window, not a Wayland one";
    press("space");
    ASSERT_TRUE(snapshotAppears("0002.png"));
    EXPECT_TRUE(shown("0002.png", 1));
    // Full screen on Weston's 1280 x 1000: factor 2, 1280 x 800 at 100 lines from the top, on black.
    auto fullScreenShows = [&](const std::string& snapshot) {
        std::string difference;
        eventually([&] {
            Image all = screen();
            difference = differenceFromScaled(crop(all, 0, 100, 1280, 800), readPng(dir_ / "shots" / snapshot), 2);
            if (difference.empty() && !(allBlack(crop(all, 40, 0, 1240, 100)) && allBlack(crop(all, 0, 900, 1280, 100))))
                difference = "not black above and below";
            return difference.empty();
        }, 10s);
        return difference;
    };
    press("alt+Return");
    EXPECT_EQ(fullScreenShows("0002.png"), "");
    press("alt+Return");
    EXPECT_TRUE(shown("0002.png", 1));
    press("ctrl+c");
    EXPECT_EQ(child->wait(kAtOnce), 130) << child->standardError();
    EXPECT_EQ(child->standardError(), "");

    // --fullscreen from the start.
    fs::remove_all(dir_ / "shots");
    child = onWayland({"--fullscreen", "A.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    EXPECT_EQ(fullScreenShows("0001.png"), "");
    press("space");
    EXPECT_EQ(child->wait(), 0) << child->standardError();

    // Zoomed, /V and 4:3; STOP after the key wait.
    fs::remove_all(dir_ / "shots");
    child = onWayland({"--scale=2", "--aspect=4:3", "/V", "A.BMP", "B.BMP"});
    ASSERT_TRUE(snapshotAppears("0001.png")) << child->standardError();
    EXPECT_TRUE(shown("0001.png", 2)) << child->standardError();
    press("Pause");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(child->running()) << "STOP ended the key wait";
    press("a");
    EXPECT_EQ(child->wait(), 1) << child->standardError();
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
    EXPECT_EQ(child->standardError(), "");
}

// A compositor without a seat, where SDL's Wayland start crashes: asked
// before SDL is, it is passed over for X where there is one, else auto goes
// on without a window and an explicit window ends with 2.
TEST_F(WindowFrontendTest, AWaylandCompositorWithoutASeatIsPassedOver) {
    if (!installed("weston")) GTEST_SKIP() << "weston is not installed";
    Weston weston(std::nullopt);
    ASSERT_TRUE(weston.ready()) << weston.log();
    Child automatic({"--snapshot=shots", "A.BMP"}, dir_, weston.with(withoutX()));
    EXPECT_EQ(automatic.wait(), 0) << automatic.standardError();
    EXPECT_EQ(automatic.standardError(), "");
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));

    Child chosen({"--display=window", "A.BMP"}, dir_, weston.with(withoutX()));
    EXPECT_EQ(chosen.wait(), 2);
    EXPECT_EQ(chosen.standardError(), "pixvu: cannot open a window: the Wayland compositor at pixvu-test has no seat\n");

    Child onX({"--display=window", "--scale=1", "A.BMP"}, dir_, weston.with(onServer(display_)));
    const unsigned long window = windowOf(onX);
    ASSERT_NE(window, 0u) << onX.standardError();
    key(window, "space");
    EXPECT_EQ(onX.wait(), 0) << onX.standardError();
    EXPECT_EQ(onX.standardError(), "");
}

}  // namespace
