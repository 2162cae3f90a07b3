// Snapshots: the PNG itself (palette or RGB, unscaled, pixels as the layers
// make them), the numbered series with its folder, its order across worker
// threads, a planted link, a picture that cannot be written, and the session
// writing them at each key
// wait and on every way out of the program.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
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

class HostSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pixvu-snap-" + std::to_string(::getpid()) + "-" +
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

// A 640 x 480 frame of layers whose pixels take `colours` palette entries
// (at most 256), spread so that no two neighbours need share one, and with
// `white` a line of text in white over them.
host::Frame frameOfColours(int colours, bool white = false) {
    host::Frame frame;
    frame.width = 640;
    frame.height = 480;
    frame.graphics = true;
    frame.indices.resize(640 * 480);
    for (int i = 0; i < 640 * 480; ++i)
        frame.indices[i] = static_cast<std::uint8_t>((static_cast<long>(i) * 7919 + i / 640) % colours);
    for (int c = 0; c < 256; ++c) {
        frame.palette[3 * c] = static_cast<std::uint8_t>(c);
        frame.palette[3 * c + 1] = static_cast<std::uint8_t>(c / 3);
        frame.palette[3 * c + 2] = static_cast<std::uint8_t>(c * 13);
    }
    if (white) {
        host::TextCell cell;
        cell.row = 3;
        cell.column = 10;
        cell.bits.fill(0x5A);
        frame.text.push_back(cell);
    }
    return frame;
}

// The same with neighbouring pixels on neighbouring entries, a ramp: the
// rows deflate smaller filtered (Sub), where the spread ones go unfiltered.
host::Frame rampOfColours(bool white = false) {
    host::Frame frame = frameOfColours(256, white);
    for (int i = 0; i < 640 * 480; ++i) frame.indices[i] = static_cast<std::uint8_t>(i % 640 / 3 + i / 640 / 8);
    return frame;
}

// A grey ramp whose palette entries are in no order of brightness, as a
// quantiser leaves them: the entries are put in order before the rows are
// filtered.
host::Frame shuffledRamp() {
    host::Frame frame = frameOfColours(256);
    for (int i = 0; i < 640 * 480; ++i)
        frame.indices[i] = static_cast<std::uint8_t>((i % 640 / 3 + i / 640 / 8) % 256 * 167 % 256);
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t grey = static_cast<std::uint8_t>(c * 23 % 256);  // 23 * 167 = 1 (mod 256)
        frame.palette[3 * c] = frame.palette[3 * c + 1] = frame.palette[3 * c + 2] = grey;
    }
    return frame;
}

host::Frame painted(host::Frame frame) {
    host::paintRgb(frame);
    return frame;
}

// Up to 256 colours a palette image as small as it goes, beyond that RGB;
// either way every pixel reads back as the layers make it.
TEST_F(HostSnapshotTest, PngHoldsTheFramesPixelsInTheSmallestColourType) {
    struct Case {
        const char* what;
        host::Frame frame;
        int colourType, bitDepth;
    };
    host::Frame black;  // graphics off, no text
    black.width = 640;
    black.height = 400;
    host::Frame sameColour = frameOfColours(256);  // 256 entries, one colour
    sameColour.palette.fill(40);
    host::Frame textOnly = black;
    textOnly.text = frameOfColours(1, true).text;
    fs::create_directories(dir_);
    const Case cases[] = {
        {"black", black, 3, 1},
        {"text on black", textOnly, 3, 1},
        {"2 entries", frameOfColours(2), 3, 1},
        {"3 entries", frameOfColours(3), 3, 2},
        {"16 entries", frameOfColours(16), 3, 4},
        {"17 entries", frameOfColours(17), 3, 8},
        {"256 entries", frameOfColours(256), 3, 8},
        {"256 entries of one colour", sameColour, 3, 1},
        {"255 entries and white text", frameOfColours(255, true), 3, 8},
        {"256 entries and white text", frameOfColours(256, true), 2, 8},
        {"a ramp of 256 entries", rampOfColours(), 3, 8},
        {"a ramp of 256 entries and white text", rampOfColours(true), 2, 8},
        {"a ramp of 256 entries in no order", shuffledRamp(), 3, 8},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host::writePng(c.frame, dir_ / "f.png"), "") << c.what;
        Png png = readPng(dir_ / "f.png");
        EXPECT_EQ(png.width, 640) << c.what;
        EXPECT_EQ(png.height, c.frame.height) << c.what;
        EXPECT_EQ(png.colourType, c.colourType) << c.what;  // 3 palette, 2 truecolour
        EXPECT_EQ(png.bitDepth, c.bitDepth) << c.what;
        EXPECT_TRUE(png.rgb == painted(c.frame).rgb) << c.what << ": pixels differ";
    }
}

TEST_F(HostSnapshotTest, PngThatCannotBeWrittenSaysWhy) {
    fs::create_directories(dir_);
    const host::Frame frame = frameOfColours(40);
    EXPECT_NE(host::writePng(frame, dir_ / "missing" / "f.png"), "");
    EXPECT_NE(host::writePng(host::Frame{}, dir_ / "empty.png"), "");
    EXPECT_FALSE(fs::exists(dir_ / "empty.png"));
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A frame of one colour, `red` its red.
host::Frame frameOf(int red) {
    host::Frame frame = frameOfColours(1);
    frame.palette[0] = static_cast<std::uint8_t>(red);
    return frame;
}

// Frames are named in the order they come, whichever worker finishes first.
TEST_F(HostSnapshotTest, SeriesMakesItsFolderAndNumbersTheKeyWaitsInOrder) {
    constexpr int kWaits = 40;
    {
        host::SnapshotSeries series(dir_ / "a" / "b", nullptr, 4);
        ASSERT_EQ(series.create(), "");
        EXPECT_EQ(series.create(), "");  // already there
        for (int i = 1; i <= kWaits; ++i) series.keyWait(frameOf(i * 5));
        series.exit(frameOf(255));
        series.finish();
        EXPECT_EQ(series.failures(), 0);
        EXPECT_EQ(series.keyWaits(), kWaits);
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= kWaits; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", i);
        expected.push_back(name);
        EXPECT_EQ(readPng(dir_ / "a/b" / name).pixel(320, 240)[0], i * 5) << name;
    }
    expected.push_back("exit.png");
    EXPECT_EQ(namesIn(dir_ / "a/b"), expected);  // and no temporary file left
    EXPECT_EQ(readPng(dir_ / "a/b/exit.png").pixel(0, 0)[0], 255);

    std::ofstream(dir_ / "file") << "x";
    EXPECT_NE(host::SnapshotSeries(dir_ / "file").create(), "");
    EXPECT_NE(host::SnapshotSeries(dir_ / "file" / "sub").create(), "");
}

// A link planted under a picture's name is replaced, never followed: what
// it points to stays as it was.
TEST_F(HostSnapshotTest, APlantedLinkIsReplacedAndItsTargetLeftAlone) {
    fs::create_directories(dir_ / "shots");
    std::ofstream(dir_ / "precious") << "keep me";
    fs::create_symlink(dir_ / "precious", dir_ / "shots" / "0001.png");
    fs::create_symlink(dir_ / "nowhere", dir_ / "shots" / "exit.png");  // a dangling one: never created
    {
        host::SnapshotSeries series(dir_ / "shots", nullptr);
        ASSERT_EQ(series.create(), "");
        series.keyWait(frameOf(70));
        series.exit(frameOf(80));
        series.finish();
        EXPECT_EQ(series.failures(), 0);
    }
    std::ifstream in(dir_ / "precious");
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_FALSE(fs::is_symlink(dir_ / "shots" / "0001.png"));
    EXPECT_EQ(readPng(dir_ / "shots" / "0001.png").pixel(0, 0)[0], 70);
    EXPECT_EQ(readPng(dir_ / "shots" / "exit.png").pixel(0, 0)[0], 80);
}

// A picture that cannot be written (here a folder stands in its name's
// place) is named in one line and counted; the others are written, and
// nothing half-made is left behind.
TEST_F(HostSnapshotTest, APictureThatCannotBeWrittenIsNamedAndCounted) {
    fs::create_directories(dir_ / "shots" / "0002.png" / "inside");
    std::FILE* warnings = std::tmpfile();
    ASSERT_NE(warnings, nullptr);
    {
        host::SnapshotSeries series(dir_ / "shots", warnings);
        ASSERT_EQ(series.create(), "");
        for (int i = 1; i <= 3; ++i) series.keyWait(frameOf(i));
        series.finish();
        EXPECT_EQ(series.failures(), 1);
    }
    std::rewind(warnings);
    std::string text;
    for (int c; (c = std::fgetc(warnings)) != EOF;) text += static_cast<char>(c);
    std::fclose(warnings);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("pixvu: snapshot not written: ", 0), 0u) << text;
    EXPECT_NE(text.find("0002.png"), std::string::npos) << text;
    EXPECT_EQ(namesIn(dir_ / "shots"), (std::vector<std::string>{"0001.png", "0002.png", "0003.png"}));
    EXPECT_TRUE(fs::is_directory(dir_ / "shots" / "0002.png" / "inside"));
    EXPECT_EQ(readPng(dir_ / "shots" / "0003.png").pixel(0, 0)[0], 3);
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

TEST_F(HostSnapshotTest, SessionWritesTheScreenOfEachKeyWaitAndTheEnd) {
    ScriptedFrontend frontend({'x'});
    host::SnapshotSeries series(dir_, nullptr);
    ASSERT_EQ(series.create(), "");
    host::Session::Settings settings;
    settings.snapshots = &series;
    settings.warnings = nullptr;
    host::Session session(machine(), frontend, settings);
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

TEST_F(HostSnapshotTest, TheSessionCountsThePicturesNotWritten) {
    fs::create_directories(dir_ / "exit.png");
    ScriptedFrontend frontend({});
    host::SnapshotSeries series(dir_, nullptr);
    ASSERT_EQ(series.create(), "");
    host::Session::Settings settings;
    settings.snapshots = &series;
    settings.warnings = nullptr;
    host::Session session(machine(), frontend, settings);
    EXPECT_EQ(session.run([] {
        showColour(5);
        return 0;
    }), 0);
    EXPECT_EQ(session.snapshotFailures(), 1);
}

TEST_F(HostSnapshotTest, ExitPngOnEveryWayOut) {
    host::Session::Settings settings;
    settings.warnings = nullptr;
    {
        host::SnapshotSeries series(dir_, nullptr);
        ASSERT_EQ(series.create(), "");
        settings.snapshots = &series;
        ScriptedFrontend frontend({});
        host::Session session(machine(), frontend, settings);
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
        host::SnapshotSeries series(dir_, nullptr);
        settings.snapshots = &series;
        ScriptedFrontend frontend({});
        host::Session session(machine(), frontend, settings);
        EXPECT_EQ(session.run([] {
            showColour(88);
            return 1;
        }), 1);
        EXPECT_EQ(readPng(dir_ / "exit.png").pixel(0, 0)[0], 88);
    }
}

TEST_F(HostSnapshotTest, AFrontendThatWantsFramesGetsThemAtWaitsModeChangesAndTheEnd) {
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
