// Real terminals on an X server of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal_harness.h"
#include "weston_harness.h"

namespace {

using namespace frontend_test;
using namespace std::chrono_literals;

// Real terminals on an X server of the test's own: xterm as a VT340 for
// sixels, kitty for its images. pixvu shows a picture of 256 greys in one;
// the terminal's window, taken with ImageMagick's import, is compared with
// the run's snapshot. Skipped where a tool is missing, or kitty does not
// start (it needs OpenGL, which an X server without a GPU may not offer).
class TerminalGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "import", "xdotool"})
            if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
        server_ = std::make_unique<XServer>();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        dir_ = freshDirectory("terminal-graphics");
        writeGreyPicture(dir_ / "G.BMP", 640, 400);
    }
    void TearDown() override {
        terminal_.reset();
        server_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string x(const std::string& command) const {
        return output("DISPLAY=" + server_->display() + " " + command + " 2>/dev/null");
    }

    // The terminal `program` with `args`, running pixvu in `mode` (""
    // whatever the terminal says it shows) on the picture until its key
    // wait; false when it did not come so far.
    // With `stay`, the terminal stays open after pixvu has ended.
    bool start(const std::string& program, std::vector<std::string> args, const std::string& mode,
               std::map<std::string, std::optional<std::string>> environment = {}, bool stay = false) {
        std::string path = output("command -v " + program);
        path.erase(path.find_last_not_of('\n') + 1);
        const std::string pixvu =
            std::string(PIXVU_BINARY) + " --display=terminal" + (mode.empty() ? "" : " --terminal-mode=" + mode) +
            " --snapshot=shots G.BMP";
        args.insert(args.end(), {"sh", "-c", stay ? pixvu + "; sleep 600" : "exec " + pixvu});
        environment["DISPLAY"] = server_->display();
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        terminal_.reset();
        fs::remove_all(dir_ / "shots");
        terminal_ = std::make_unique<Child>(args, dir_, environment, path);
        return eventually([&] { return fs::exists(dir_ / "shots" / "0001.png"); }, 10s);
    }

    // kitty at 800 x 520, drawing with OpenGL in software.
    bool startKitty(const std::string& mode) {
        return start("kitty",
                     {"-o", "remember_window_size=no", "-o", "initial_window_width=800", "-o",
                      "initial_window_height=520", "-o", "background=#203060"},
                     mode, {{"LIBGL_ALWAYS_SOFTWARE", "1"}});
    }

    std::string windowId(const std::string& windowClass) {
        std::string id;
        eventually([&] { return !(id = x("xdotool search --class " + windowClass + " | head -n 1")).empty(); }, 5s);
        id.erase(id.find_last_not_of('\n') + 1);
        return id;
    }

    // The terminal's window once two looks at it in a row agree (an image
    // may arrive in pieces); empty when there is no such window.
    Image window(const std::string& windowClass) {
        const std::string id = windowId(windowClass);
        if (id.empty()) return {};
        const fs::path file = dir_ / "window.png";
        Image last, now;
        eventually(
            [&] {
                x("import -window " + id + " " + shellQuoted(file.string()));
                now = readPng(file);
                const bool settled = now.width > 0 && now.rgb == last.rgb;
                last = now;
                std::this_thread::sleep_for(200ms);
                return settled;
            },
            5s);
        fs::copy_file(file, fs::path(::testing::TempDir()) / ("pixvu-" + windowClass + "-window.png"),
                      fs::copy_options::overwrite_existing);
        return now;
    }

    // The window once a picture stands in it: the snapshot is written as the
    // key wait starts, before the terminal has drawn (a slow build draws
    // well after).
    Image windowWithPicture(const std::string& windowClass) {
        Image shown;
        eventually([&] { return cropToContent(shown = window(windowClass)).width > 200; }, 15s);
        return shown;
    }

    // The picture as the terminal shows it against the snapshot: the same
    // shape, the same look at a small size, and its greys.
    void expectShownAsTheSnapshot(const Image& shown, int atLeastGreys) {
        const Image picture = cropToContent(shown);
        const Image snapshot = readPng(dir_ / "shots" / "0001.png");
        ASSERT_GT(picture.width, 200) << "no picture in the window";
        ASSERT_EQ(snapshot.width, 640);
        const double aspect = static_cast<double>(picture.width) / picture.height;
        EXPECT_NEAR(aspect, 1.6, 0.1) << picture.width << "x" << picture.height;
        const double difference = meanDifference(shrink(picture, 64, 40), shrink(snapshot, 64, 40));
        const int greys = greyLevels(picture);
        EXPECT_LT(difference, 8.0);
        EXPECT_GE(greys, atLeastGreys);
        std::printf("[ figures  ] window %dx%d, picture %dx%d, mean difference %.2f per channel at 64x40, %d grey levels\n",
                    shown.width, shown.height, picture.width, picture.height, difference, greys);
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<Child> terminal_;
    fs::path dir_;
};

// Sixels with a palette chosen from the whole picture: a VT340's registers
// take percentages, 101 levels of grey, of which the ramp shows most; a
// palette of the terminal's text colours showed 22.
TEST_F(TerminalGraphicsTest, XtermAsAVt340ShowsTheSixelPictureInItsGreys) {
    if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed";
    ASSERT_TRUE(start("xterm", {"-ti", "vt340", "-geometry", "100x32", "-bg", "#203060", "-fg", "white", "-e"}, "sixel"))
        << terminal_->standardError();
    expectShownAsTheSnapshot(windowWithPicture("xterm"), 60);
}

// Asked, xterm as a VT340 says it shows sixels (DA1's 4): with its own
// resources, TERM=xterm and nothing forced, the picture comes as sixels, at
// its own size in 160 x 50 cells and smaller to fit 80 x 24, whole in both
// (beyond the largest graphic, 1000 x 1000, the window stayed white).
TEST_F(TerminalGraphicsTest, XtermAsAVt340IsAskedAndShowsTheWholePictureInSixels) {
    if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed";
    for (const char* geometry : {"160x50", "80x24"}) {
        SCOPED_TRACE(geometry);
        ASSERT_TRUE(start("xterm", {"-ti", "vt340", "-geometry", geometry, "-e"}, "", {{"TERM", std::nullopt}}))
            << terminal_->standardError();
        const Image shown = windowWithPicture("xterm");
        expectShownAsTheSnapshot(shown, 60);
        const Image picture = cropToContent(shown);
        if (std::string(geometry) == "160x50") {
            EXPECT_EQ(picture.width, 640) << "the screen's own size";
        } else {
            EXPECT_LE(picture.width, shown.width);
            EXPECT_GT(picture.width, shown.width * 9 / 10);
        }
    }
}

// mlterm answers DA1 with 4 as well; kitty answers the kitty query.
TEST_F(TerminalGraphicsTest, MltermAndKittyAreAskedWhatTheyShow) {
    if (installed("mlterm")) {
        ASSERT_TRUE(start("mlterm", {"-g", "100x32", "--sbmod=none", "-e"}, "")) << terminal_->standardError();
        expectShownAsTheSnapshot(windowWithPicture("mlterm"), 60);
    }
    if (installed("kitty")) {
        if (!startKitty("")) GTEST_SKIP() << "kitty did not start on this X server: " << terminal_->standardError();
        expectShownAsTheSnapshot(windowWithPicture("kitty"), 150);
    }
}

// foot, a Wayland terminal, under Weston nested in the X server: asked, it
// says it shows sixels, and gets the screen at its own size. What pixvu
// wrote is read from a typescript of the session.
TEST_F(TerminalGraphicsTest, FootOnWestonIsAskedAndGetsSixelsAtTheScreensOwnSize) {
    for (const char* tool : {"weston", "foot", "script"})
        if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
    Weston weston(server_->display());
    ASSERT_TRUE(weston.ready()) << weston.log();
    std::map<std::string, std::optional<std::string>> environment = weston.environment(std::nullopt);
    const std::string pixvu = std::string(PIXVU_BINARY) + " --display=terminal --snapshot=shots G.BMP";
    terminal_ = std::make_unique<Child>(
        std::vector<std::string>{"script", "-f", "-q", "-c", pixvu, "typescript.txt"}, dir_, environment,
        output("command -v foot").substr(0, output("command -v foot").find('\n')));
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "shots" / "0001.png"); }, 10s))
        << terminal_->standardError() << weston.log();
    std::string written;
    EXPECT_TRUE(eventually([&] {
        written = output("cat " + shellQuoted((dir_ / "typescript.txt").string()));
        return written.find("\x1b[0m\x1b[H") != std::string::npos;
    }, 10s));
    EXPECT_NE(written.find("q\"1;1;640;402"), std::string::npos) << "a sixel of the screen's own size";
    // For a person to look at, once foot has drawn.
    std::this_thread::sleep_for(1s);
    x("import -window root " + shellQuoted((fs::path(::testing::TempDir()) / "pixvu-foot-weston.png").string()));
}

// A terminal that shrinks and grows again while the picture stands moves
// the screen with the cursor: left below the picture, it took the banner of
// the run's end to the middle of the window.
TEST_F(TerminalGraphicsTest, AfterAShrinkTheClosingBannerStandsOnTheTopRow) {
    if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed";
    ASSERT_TRUE(start("xterm", {"-ti", "vt340", "-geometry", "100x40", "-bg", "#203060", "-fg", "white", "-e"}, "sixel",
                      {}, true))
        << terminal_->standardError();
    const std::string id = windowId("xterm");
    ASSERT_FALSE(id.empty());
    ASSERT_GT(cropToContent(windowWithPicture("xterm")).width, 200) << "no picture";
    x("xdotool windowsize --sync " + id + " 604 120");
    std::this_thread::sleep_for(300ms);
    x("xdotool windowsize --sync " + id + " 604 550");
    std::this_thread::sleep_for(300ms);
    x("xdotool windowfocus --sync " + id + " key space");
    Image shown;
    ASSERT_TRUE(eventually(
        [&] {
            shown = window("xterm");
            const Image content = cropToContent(shown);
            return content.width > 0 && content.width < shown.width && content.height < 60;  // text, no picture
        },
        5s))
        << "the picture stayed, or text stands below the top rows";
    const Image content = cropToContent(shown);
    auto background = [&](int y) {
        for (int x = 0; x < shown.width; ++x)
            if (!std::equal(shown.pixel(x, y), shown.pixel(x, y) + 3, shown.pixel(shown.width - 1, shown.height - 1)))
                return false;
        return true;
    };
    int top = 0;  // the first row of pixels with text
    while (top < shown.height && background(top)) ++top;
    EXPECT_LT(top, 8) << "the banner starts at pixel row " << top;
    std::printf("[ figures  ] after the shrink: text from pixel row %d, %d rows of pixels high\n", top, content.height);
}

TEST_F(TerminalGraphicsTest, KittyShowsTheCompressedPicture) {
    if (!installed("kitty")) GTEST_SKIP() << "kitty is not installed";
    if (!startKitty("kitty")) GTEST_SKIP() << "kitty did not start on this X server: " << terminal_->standardError();
    expectShownAsTheSnapshot(windowWithPicture("kitty"), 150);
}

}  // namespace
