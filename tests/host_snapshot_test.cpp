// Snapshots: the PNG itself (palette or RGB, unscaled, pixels as composed), the
// numbered series with its folder, and the session writing them at each key
// wait and on every way out of the program.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/session.h"
#include "host/screen/snapshot.h"
#include "machine/machine.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;
using pc98::machine;

// The pixels through libpng's own reader; the header's bit depth and colour
// type straight from the file.
struct Png : RgbImage {
    int bitDepth = 0;
    int colourType = -1;
};

Png readPng(const fs::path& file) {
    Png png;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> head(26);
    if (!in.read(head.data(), head.size())) return png;
    png.bitDepth = static_cast<std::uint8_t>(head[24]);
    png.colourType = static_cast<std::uint8_t>(head[25]);
    static_cast<RgbImage&>(png) = ::readPng(file);
    return png;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pixvu-snap-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        machine().settings = {};
        machine().reset();
    }
    void TearDown() override {
        fs::remove_all(dir_);
        machine().setHost(nullptr);
        machine().reset();
    }
    fs::path dir_;
};

// A 640 x 480 frame whose pixels take `colours` different colours, spread
// so that no two neighbours need share one.
host::Frame frameOfColours(int colours) {
    host::Frame frame;
    frame.width = 640;
    frame.height = 480;
    frame.rgb.resize(640 * 480 * 3);
    for (int i = 0; i < 640 * 480; ++i) {
        int c = static_cast<int>((static_cast<long>(i) * 7919 + i / 640) % colours);
        frame.rgb[3 * i] = static_cast<std::uint8_t>(c);
        frame.rgb[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        frame.rgb[3 * i + 2] = static_cast<std::uint8_t>(c * 13);
    }
    return frame;
}

// Up to 256 colours a palette image as small as it goes, beyond that RGB;
// either way every pixel reads back as composed.
TEST_F(SnapshotTest, PngHoldsTheFramesPixelsInTheSmallestColourType) {
    struct Case { int colours, colourType, bitDepth; };
    fs::create_directories(dir_);
    for (Case c : {Case{1, 3, 1}, Case{2, 3, 1}, Case{3, 3, 2}, Case{16, 3, 4}, Case{17, 3, 8}, Case{256, 3, 8},
                   Case{257, 2, 8}, Case{640 * 480, 2, 8}}) {
        const host::Frame frame = frameOfColours(c.colours);
        ASSERT_EQ(host::writePng(frame, dir_ / "f.png"), "") << c.colours << " colours";
        Png png = readPng(dir_ / "f.png");
        EXPECT_EQ(png.width, 640) << c.colours << " colours";
        EXPECT_EQ(png.height, 480) << c.colours << " colours";
        EXPECT_EQ(png.colourType, c.colourType) << c.colours << " colours";  // 3 palette, 2 truecolour
        EXPECT_EQ(png.bitDepth, c.bitDepth) << c.colours << " colours";
        EXPECT_TRUE(png.rgb == frame.rgb) << c.colours << " colours: pixels differ";
    }
}

TEST_F(SnapshotTest, PngThatCannotBeWrittenSaysWhy) {
    fs::create_directories(dir_);
    const host::Frame frame = frameOfColours(40);
    EXPECT_NE(host::writePng(frame, dir_ / "missing" / "f.png"), "");
    EXPECT_NE(host::writePng(host::Frame{}, dir_ / "empty.png"), "");
    EXPECT_FALSE(fs::exists(dir_ / "empty.png"));
}

TEST_F(SnapshotTest, SeriesMakesItsFolderAndNumbersTheKeyWaits) {
    host::SnapshotSeries series(dir_ / "a" / "b");
    ASSERT_EQ(series.create(), "");
    EXPECT_EQ(series.create(), "");  // already there
    host::Frame frame{640, 400, std::vector<std::uint8_t>(640 * 400 * 3, 9)};
    EXPECT_EQ(series.keyWait(frame), "");
    EXPECT_EQ(series.keyWait(frame), "");
    EXPECT_EQ(series.exit(frame), "");
    EXPECT_TRUE(fs::exists(dir_ / "a/b/0001.png"));
    EXPECT_TRUE(fs::exists(dir_ / "a/b/0002.png"));
    EXPECT_TRUE(fs::exists(dir_ / "a/b/exit.png"));
    EXPECT_FALSE(fs::exists(dir_ / "a/b/0003.png"));

    std::ofstream(dir_ / "file") << "x";
    EXPECT_NE(host::SnapshotSeries(dir_ / "file").create(), "");
    EXPECT_NE(host::SnapshotSeries(dir_ / "file" / "sub").create(), "");
}

// Keys from a list; records every frame it is handed.
class ScriptedFrontend final : public host::Frontend {
public:
    explicit ScriptedFrontend(std::vector<int> keys, bool wantsFrames = false)
        : keys_(std::move(keys)), wantsFrames_(wantsFrames) {}
    int run(const std::function<int()>& guest) override { return guest(); }
    bool wantsFrames() const override { return wantsFrames_; }
    void present(const host::Frame& frame, host::FrameMoment moment) override {
        moments.push_back(moment);
        lastHeight = frame.height;
    }
    int readKey() override {
        if (next_ >= keys_.size()) return -1;
        return keys_[next_++];
    }
    void transcript(std::string_view) override {}
    void flushTranscript() override {}

    std::vector<host::FrameMoment> moments;
    int lastHeight = 0;

private:
    std::vector<int> keys_;
    std::size_t next_ = 0;
    bool wantsFrames_;
};

std::uint8_t waitForKey() {
    pc98::Registers r;
    r.ax = 0x0800;
    machine().int21(r);
    return r.al();
}

void showColour(std::uint8_t red) {
    machine().crt.color256 = true;
    machine().crt.graphicsOn = true;
    machine().crt.textOn = false;
    machine().palette.entries[0] = {0, red, 0};
}

TEST_F(SnapshotTest, SessionWritesTheScreenOfEachKeyWaitAndTheEnd) {
    ScriptedFrontend frontend({'x'});
    host::Session::Settings settings;
    settings.snapshotDir = dir_;
    settings.warnings = nullptr;
    host::Session session(machine(), frontend, settings);
    ASSERT_EQ(session.prepare(), "");
    std::vector<std::uint8_t> keys;
    int code = session.run([&] {
        showColour(10);
        keys.push_back(waitForKey());
        showColour(20);
        keys.push_back(waitForKey());  // no key will come: Ctrl+Z
        showColour(30);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(keys, (std::vector<std::uint8_t>{'x', 0x1A}));
    EXPECT_EQ(readPng(dir_ / "0001.png").pixel(5, 5)[0], 10);
    EXPECT_EQ(readPng(dir_ / "0002.png").pixel(639, 399)[0], 20);
    EXPECT_EQ(readPng(dir_ / "exit.png").pixel(0, 0)[0], 30);
    EXPECT_FALSE(fs::exists(dir_ / "0003.png"));
    EXPECT_TRUE(frontend.moments.empty());  // the none-like frontend is handed nothing
}

TEST_F(SnapshotTest, ExitPngOnEveryWayOut) {
    host::Session::Settings settings;
    settings.snapshotDir = dir_;
    settings.warnings = nullptr;
    {
        ScriptedFrontend frontend({});
        host::Session session(machine(), frontend, settings);
        ASSERT_EQ(session.prepare(), "");
        EXPECT_THROW(session.run([]() -> int {
            showColour(77);
            pc98::Registers r;
            r.ax = 0x4C01;  // DOS end of process, out of the middle of the program
            machine().int21(r);
            return 0;
        }), pc98::ProgramExit);
        EXPECT_EQ(readPng(dir_ / "exit.png").pixel(0, 0)[0], 77);
    }
    fs::remove(dir_ / "exit.png");
    {
        ScriptedFrontend frontend({});
        host::Session session(machine(), frontend, settings);
        EXPECT_EQ(session.run([] {
            showColour(88);
            return 1;
        }), 1);
        EXPECT_EQ(readPng(dir_ / "exit.png").pixel(0, 0)[0], 88);
    }
}

TEST_F(SnapshotTest, AFrontendThatWantsFramesGetsThemAtWaitsModeChangesAndTheEnd) {
    ScriptedFrontend frontend({'a'}, true);
    host::Session session(machine(), frontend, {});
    session.run([] {
        pc98::Registers mode;
        mode.ax = 0x300C;  // 640 x 480
        mode.bx = 0x3200;
        machine().int18(mode);
        waitForKey();
        return 0;
    });
    using M = host::FrameMoment;
    EXPECT_EQ(frontend.moments, (std::vector<M>{M::DisplayChanged, M::KeyWait, M::End}));
    EXPECT_EQ(frontend.lastHeight, 480);
}

}  // namespace
