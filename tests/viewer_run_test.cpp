// Whole runs of the program on a reset machine: exit codes, what the console
// shows, the order of the file loop's calls, load cycles and the STOP key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "viewer/program/viewer_main.h"
#include "viewer/state/viewer_state.h"
#include "bmp_writer.h"
#include "machine/machine.h"
#include "viewer_fixture.h"
#include "viewer_process.h"

namespace {

using fixture::BmpLayout;
using pc98::machine;

const std::string BANNER =
    fixture::shiftJis("BitMap Viewer for PC-9821  ＰＩＸＶＵ Version 1.60   Copyright (C) pixvu dev.\n");
const std::string BLANKED_BANNER = std::string(77, ' ') + "\n";
const std::string USAGE = fixture::shiftJis(
    "\n"
    "PIXVU [/T] [/C] [/L] [/V] [/I] [/S] [/K] [[ﾄﾞﾗｲﾌﾞ:][[ﾊﾟｽ]ﾌｧｲﾙ名[ ...]]\n"
    "\n"
    "  /T         タイル状に並べて表示.\n"
    "  /C         中央に表示.\n"
    "  /L         明るさを半分にして表示.\n"
    "  /V         ４８０ラインモードで表示.\n"
    "  /I         ビットマップ情報の表示.\n"
    "  /S         ビットマップ表示後に画面を残す.\n"
    "  /K         ビットマップ表示後のキー入力をしない.\n"
    "\n"
    "  [ﾄﾞﾗｲﾌﾞ:][ﾊﾟｽ]ﾌｧｲﾙ名\n"
    "             ビットマップファイル名(複数可)を指定します.\n");
const std::string NO_MEMORY = fixture::shiftJis("メモリが足りません.\n");

std::string notFound(const std::string& name) { return fixture::shiftJis("ファイルが見つかりません. - ") + name + "\n"; }
std::string notBitmap(const std::string& name) {
    return fixture::shiftJis("このファイルはビットマップファイルではありません. - ") + name + "\n";
}

// The first byte of video memory and the text screen's top row at each key
// wait: the picture and the banner as they stood during it.
std::vector<std::uint8_t> pixelAtKeyWait(const fixture::MachineHostRecorder& host) {
    std::vector<std::uint8_t> pixels;
    for (const auto& screen : host.screens) pixels.push_back(screen[0]);
    return pixels;
}
std::vector<std::string> bannerRowAtKeyWait(const fixture::MachineHostRecorder& host) {
    std::vector<std::string> rows;
    for (const auto& text : host.textScreens) rows.push_back(text[0]);
    return rows;
}

// Calls back for every trace line as it is recorded, so a test can press
// STOP at a chosen call.
class TraceHook {
public:
    explicit TraceHook(std::function<void(const std::string&)> onLine) : onLine_(std::move(onLine)) {
        cookie_io_functions_t io{nullptr, &TraceHook::write, nullptr, nullptr};
        file_ = fopencookie(this, "w", io);
        setvbuf(file_, nullptr, _IONBF, 0);
        machine().trace.writeTo(file_);
    }
    ~TraceHook() {
        machine().trace.writeTo(nullptr);
        std::fclose(file_);
    }

private:
    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto* self = static_cast<TraceHook*>(cookie);
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\n') {
                self->pending_ += data[i];
                continue;
            }
            self->onLine_(self->pending_);
            self->pending_.clear();
        }
        return static_cast<ssize_t>(size);
    }
    std::function<void(const std::string&)> onLine_;
    std::string pending_;
    std::FILE* file_;
};

bool isDosRead(const std::string& line) { return line.rfind("int 21 ax=3f00", 0) == 0; }

// A read of pixel data straight into a chunk, not a refill of the 512-byte
// stream buffer.
bool isChunkRead(const std::string& line) { return isDosRead(line) && line.find("cx=0200") == std::string::npos; }

class ViewerRunTest : public fixture::ViewerTest {
protected:
    fixture::ScratchDir dir;
    pc98::InterruptHandler startupStopVector = nullptr;

    ViewerRunTest() { keepTrace = true; }
    void SetUp() override {
        ViewerTest::SetUp();
        host.otherKey = 'x';
        host.screenBytes = 1;
        host.textRowsKept = 1;
        startupStopVector = machine().interrupts.vector(0x06);
    }
    static void releaseViewer() { releaseViewerProcess(); }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "PIXVU.EXE");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return runViewerProgram(static_cast<int>(args.size()), argv.data());
    }

    std::vector<std::string> traceWith(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : machine().trace.lines())
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    int countTrace(bool (*match)(const std::string&)) {
        int n = 0;
        for (const std::string& line : machine().trace.lines()) n += match(line);
        return n;
    }
    // Index of the first trace line at or after `from` that starts with `prefix`; -1 if none.
    int traceIndex(const std::string& prefix, int from = 0) {
        const auto& lines = machine().trace.lines();
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    bool displayTouched() { return !traceWith("int 18").empty(); }
    std::vector<std::string> opened() {
        std::vector<std::string> names;
        for (const std::string& line : traceWith("int 21 ax=3d00")) {
            std::size_t open = line.find('"');
            names.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
        }
        return names;
    }
    bool onlyTheBannerOnTheTextScreen() {
        const std::string title = "BitMap Viewer for PC-9821  ";
        for (int c = 0; c < 27; ++c)
            if (machine().text.at(0, c).code != static_cast<unsigned char>(title[c])) return false;
        for (int r = 1; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (machine().text.at(r, c).code != pc98::TextScreen::kBlankCode) return false;
        return true;
    }
};

// An 8-bit picture of one colour with a palette that maps index i to grey i.
BmpLayout plainPicture(int width, int height, std::uint8_t colour) {
    BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i);
        bmp.palette.push_back({v, v, v, 0});
    }
    bmp.pixels = fixture::pixels8(width, height, [colour](int, int) { return colour; });
    return bmp;
}

TEST_F(ViewerRunTest, CommandLineWithoutAFileNameGivesBannerAndUsage) {
    const std::vector<std::vector<std::string>> commandLines = {{}, {"/T"}, {"/K", "-v"}};
    for (const auto& args : commandLines) {
        machine().reset();
        host.transcript.clear();
        EXPECT_EQ(run(args), 1) << ::testing::PrintToString(args);
        EXPECT_EQ(host.transcript, BANNER + USAGE) << ::testing::PrintToString(args);
        EXPECT_FALSE(displayTouched()) << ::testing::PrintToString(args);
        releaseViewer();
    }
}

TEST_F(ViewerRunTest, NoMemoryForOneChunkEndsBeforeTheDisplayIsTouched) {
    fixture::writeBmp("A.BMP", plainPicture(4, 4, 1));
    machine().settings.farHeapBytes = CHUNK_ALLOC_BYTES - 1;
    machine().reset();
    EXPECT_EQ(run({"A.BMP"}), 1);
    EXPECT_EQ(host.transcript, BANNER + NO_MEMORY);
    EXPECT_FALSE(displayTouched());
    EXPECT_TRUE(opened().empty());
}

TEST_F(ViewerRunTest, MissingFilesEachGiveTheirMessageAndTheRunEndsNormally) {
    EXPECT_EQ(run({"NONE1", "NONE2.X"}), 0);
    EXPECT_EQ(host.transcript, BANNER + notFound("NONE1.BMP") + BANNER + notFound("NONE2.X") + BANNER);
    EXPECT_EQ(opened(), (std::vector<std::string>{"NONE1.BMP", "NONE2.X"}));
    EXPECT_EQ(machine().keyWaits(), 0u);
    EXPECT_TRUE(onlyTheBannerOnTheTextScreen());
    EXPECT_EQ(machine().interrupts.vector(0x06), startupStopVector);
}

TEST_F(ViewerRunTest, OnePictureInTheOrderOfTheFileLoop) {
    fixture::writeBmp("A.BMP", plainPicture(4, 2, 9));
    EXPECT_EQ(run({"A"}), 0);

    EXPECT_EQ(host.transcript, BANNER + BLANKED_BANNER + BANNER);
    int open = traceIndex("int 21 ax=3d00");
    int firstRead = traceIndex("int 21 ax=3f00", open);
    int keyWait = traceIndex("int 21 ax=0800", firstRead);
    int close = traceIndex("int 21 ax=3e00", keyWait);
    int colourOff = traceIndex("int 18 ax=4d00 bx=0000 cx=0000", close);
    EXPECT_GT(open, traceIndex("int 18 ax=4d00 bx=0000 cx=0100")) << "the display is set up before the first file";
    EXPECT_TRUE(open >= 0 && firstRead > open && keyWait > firstRead && close > keyWait && colourOff > close);

    ASSERT_EQ(bannerRowAtKeyWait(host).size(), 1u);
    EXPECT_EQ(bannerRowAtKeyWait(host)[0], std::string(80, ' ')) << "the banner is blanked during the wait";
    EXPECT_EQ(pixelAtKeyWait(host)[0], 9) << "the picture stands during the wait";
    EXPECT_TRUE(onlyTheBannerOnTheTextScreen());
    EXPECT_FALSE(machine().crt.color256);
    EXPECT_EQ(machine().interrupts.vector(0x06), startupStopVector);
    EXPECT_EQ(machine().farHeap.liveBlocks(), 0u) << "chunks freed, stream closed";
}

TEST_F(ViewerRunTest, SwitchesThatChangeWhatFollowsAPicture) {
    fixture::writeBmp("A.BMP", plainPicture(4, 2, 9));
    const std::string panelHeading = fixture::shiftJis("ビットマップ情報");
    struct Case {
        std::vector<std::string> args;
        unsigned keyWaits;
        bool blanked;
        bool panel;
    };
    const Case cases[] = {
        {{"A.BMP"}, 1, true, false},
        {{"/K", "A.BMP"}, 0, false, false},
        {{"/I", "A.BMP"}, 1, true, true},
        {{"/I", "/K", "A.BMP"}, 0, false, true},
    };
    for (const Case& c : cases) {
        std::string label = ::testing::PrintToString(c.args);
        machine().reset();
        host.transcript.clear();
        EXPECT_EQ(run(c.args), 0) << label;
        EXPECT_EQ(machine().keyWaits(), c.keyWaits) << label;
        EXPECT_EQ(host.transcript.find(BLANKED_BANNER) != std::string::npos, c.blanked) << label;
        std::size_t heading = host.transcript.find(panelHeading);
        EXPECT_EQ(heading != std::string::npos, c.panel) << label;
        if (c.panel && c.blanked) {
            EXPECT_LT(heading, host.transcript.find(BLANKED_BANNER)) << "the panel comes before the blanking";
        }
        releaseViewer();
    }
}

TEST_F(ViewerRunTest, FileWithoutTheSignatureIsClosedAfterItsKeyWait) {
    fixture::writeFile("TEXT.BMP", {'h', 'e', 'l', 'l', 'o'});
    fixture::writeBmp("A.BMP", plainPicture(4, 2, 9));
    EXPECT_EQ(run({"TEXT.BMP", "A.BMP", "A.BMP"}), 0);
    EXPECT_EQ(host.transcript, BANNER + notBitmap("TEXT.BMP") + BANNER + BLANKED_BANNER + BANNER + BLANKED_BANNER +
                                   BANNER);
    EXPECT_EQ(opened(), (std::vector<std::string>{"TEXT.BMP", "A.BMP", "A.BMP"}));
    int keyWait = traceIndex("int 21 ax=0800");
    EXPECT_GT(traceIndex("int 21 ax=3e00", keyWait), keyWait);
    EXPECT_EQ(machine().keyWaits(), 3u);

    releaseViewer();
    machine().reset();
    EXPECT_EQ(run({"/K", "TEXT.BMP"}), 0);
    EXPECT_EQ(machine().keyWaits(), 0u);
}

TEST_F(ViewerRunTest, DisplayLeftAtTheEnd) {
    fixture::writeBmp("A.BMP", plainPicture(8, 8, 9));
    struct Case {
        std::vector<std::string> args;
        bool pictureKept;
    };
    const Case cases[] = {
        {{"A.BMP"}, false},
        {{"/S", "A.BMP"}, true},
        {{"/V", "/S", "A.BMP"}, false},   // /S has no effect at 480 lines
    };
    for (const Case& c : cases) {
        std::string label = ::testing::PrintToString(c.args);
        machine().reset();
        EXPECT_EQ(run(c.args), 0) << label;
        EXPECT_EQ(machine().crt.color256, c.pictureKept) << label;
        EXPECT_EQ(machine().video.contents()[0], c.pictureKept ? 9 : 0) << label;
        EXPECT_TRUE(machine().crt.cursorOn) << label;
        EXPECT_TRUE(onlyTheBannerOnTheTextScreen()) << label;
        releaseViewer();
    }
}

// The trace from the last file's close to the exit: the end of the run.
std::vector<std::string> endOfRun() {
    const auto& lines = machine().trace.lines();
    std::size_t close = lines.size();
    while (close > 0 && lines[close - 1].rfind("int 21 ax=3e00", 0) != 0) --close;
    return std::vector<std::string>(lines.begin() + static_cast<long>(close), lines.end());
}

TEST_F(ViewerRunTest, StopDuringAKeyWaitEndsTheRunAfterThatFile) {
    fixture::writeBmp("A.BMP", plainPicture(4, 2, 9));
    fixture::writeBmp("B.BMP", plainPicture(4, 2, 7));
    EXPECT_EQ(run({"A.BMP"}), 0);
    std::vector<std::string> normalEnd = endOfRun();

    releaseViewer();
    machine().reset();
    host.atKeyWait = [] { machine().interrupts.raiseStop(); };
    EXPECT_EQ(run({"A.BMP", "B.BMP"}), 1);
    EXPECT_EQ(opened(), (std::vector<std::string>{"A.BMP"}));
    EXPECT_EQ(machine().keyWaits(), 1u);
    EXPECT_EQ(machine().interrupts.endOfInterrupts(), 1u);

    std::vector<std::string> stopEnd = endOfRun();
    ASSERT_FALSE(stopEnd.empty());
    EXPECT_EQ(stopEnd.back(), "int 21 ax=4c01 bx=0000 cx=0000 dx=0000");
    stopEnd.back() = normalEnd.back();
    EXPECT_EQ(stopEnd, normalEnd) << "the display is put back as at a normal end";
    EXPECT_EQ(machine().interrupts.vector(0x06), startupStopVector);
    EXPECT_TRUE(onlyTheBannerOnTheTextScreen());
}

TEST_F(ViewerRunTest, StopDuringALoadCycleEndsTheRunAfterThatCycle) {
    // 640 x 400 at 8 bits in one chunk: nine load cycles.
    fixture::writeBmp("BIG.BMP", plainPicture(640, 400, 9));
    machine().settings.farHeapBytes = CHUNK_ALLOC_BYTES + 1024;
    machine().reset();
    int chunkReads = 0;
    TraceHook hook([&](const std::string& line) {
        if (isChunkRead(line) && ++chunkReads == 2) machine().interrupts.raiseStop();
    });
    EXPECT_EQ(run({"/I", "BIG.BMP"}), 1);
    EXPECT_EQ(chunkReads, 2) << "no fill after the cycle in which STOP came";
    EXPECT_EQ(machine().keyWaits(), 0u);
    EXPECT_EQ(host.transcript, BANNER + BANNER) << "neither panel nor key wait";
    EXPECT_FALSE(machine().crt.color256);
    EXPECT_EQ(machine().interrupts.vector(0x06), startupStopVector);
}

TEST_F(ViewerRunTest, StopBetweenFilesEndsTheRunBeforeTheNext) {
    fixture::writeBmp("A.BMP", plainPicture(4, 2, 9));
    host.atOutput = [](const std::string& piece) {
        if (piece.find("NONE.BMP") != std::string::npos) machine().interrupts.raiseStop();
    };
    EXPECT_EQ(run({"NONE", "A.BMP"}), 1);
    EXPECT_EQ(opened(), (std::vector<std::string>{"NONE.BMP"}));
    EXPECT_EQ(machine().keyWaits(), 0u);
    EXPECT_TRUE(onlyTheBannerOnTheTextScreen());
}

TEST_F(ViewerRunTest, PictureInManyLoadCyclesIsReadOnlyAsFarAsItShows) {
    // 600 rows on 400 lines: the bottom 400 rows, 256,000 bytes, are nine
    // cycles of one chunk; the top 200 rows are never read.
    BmpLayout bmp = plainPicture(640, 600, 0);
    bmp.pixels = fixture::pixels8(640, 600, [](int x, int y) { return (x + 3 * y) & 0xFF; });
    fixture::writeBmp("TALL.BMP", bmp);
    machine().settings.farHeapBytes = CHUNK_ALLOC_BYTES + 1024;
    machine().reset();
    EXPECT_EQ(run({"/S", "TALL.BMP"}), 0);
    EXPECT_EQ(countTrace(isChunkRead), 9);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(machine().video.contents()[y * 640 + x], (x + 3 * (y + 200)) & 0xFF) << "x " << x << ", y " << y;
        }
    }
}

TEST_F(ViewerRunTest, HeightOfZeroOrBelowTakesOneLoadCycle) {
    // Zero or negative in the low 16 bits of a positive height; a negative
    // height is a top-down picture.
    for (std::int32_t height : {0, 0xfffb, 0x8000}) {
        BmpLayout bmp = plainPicture(4, 1, 9);
        bmp.height = height;
        bmp.pixels.assign(100000, 9);
        fixture::writeBmp("FLAT.BMP", bmp);
        machine().settings.farHeapBytes = CHUNK_ALLOC_BYTES + 1024;
        machine().reset();
        EXPECT_EQ(run({"FLAT.BMP"}), 0) << height;
        EXPECT_EQ(countTrace(isChunkRead), 1) << height;
        EXPECT_EQ(pixelAtKeyWait(host).back(), 0) << height << ": nothing drawn";
        releaseViewer();
    }
}

TEST_F(ViewerRunTest, TruncatedPictureDrawsOnlyTheRowsItHas) {
    fixture::writeBmp("FULL.BMP", plainPicture(64, 64, 7));
    BmpLayout shortOne = plainPicture(64, 64, 9);
    shortOne.pixels.resize(10 * 64);   // the bottom ten rows only
    fixture::writeBmp("SHORT.BMP", shortOne);
    host.atKeyWait = [&] {
        if (pixelAtKeyWait(host).size() != 2) return;
        for (int y = 0; y < 64; ++y) {
            std::uint8_t expected = y >= 54 ? 9 : 0;
            EXPECT_EQ(machine().video.contents()[y * 640 + 10], expected) << "line " << y;
        }
    };
    EXPECT_EQ(run({"FULL.BMP", "SHORT.BMP"}), 0);
    EXPECT_EQ(pixelAtKeyWait(host).size(), 2u);
}

TEST_F(ViewerRunTest, ReadErrorEndsTheLoadCyclesAsTheEndOfTheFileDoes) {
    // A depth that draws nothing never completes its picture: only the
    // error can end its cycles.
    BmpLayout bmp = plainPicture(640, 400, 0);
    bmp.bitCount = 2;
    bmp.palette.clear();
    bmp.pixels.assign(640 * 400 * 2, 1);
    fixture::writeBmp("DEEP.BMP", bmp);
    machine().settings.farHeapBytes = CHUNK_ALLOC_BYTES + 1024;
    machine().reset();
    machine().files.failReadsAfter(40000);
    EXPECT_EQ(run({"DEEP.BMP"}), 0);
    int failed = traceIndex("int 21 ax=3f00");
    while (failed >= 0 && machine().trace.lines()[failed].find("cf=1") == std::string::npos)
        failed = traceIndex("int 21 ax=3f00", failed + 1);
    ASSERT_GE(failed, 0);
    EXPECT_EQ(traceIndex("int 21 ax=3f00", failed + 1), -1) << "nothing is read after the error";
    EXPECT_EQ(machine().keyWaits(), 1u);
}

TEST_F(ViewerRunTest, LongNamesAreOpenedAndQuotedWhole) {
    // Relative: an argument that starts with '/' is a switch.
    std::string deep = "a-long-directory-name";
    while (deep.size() < 200) deep += "/a-long-directory-name";
    std::filesystem::create_directories(deep);
    const std::string picture = deep + "/PICTURE-WITH-A-LONG-NAME";
    fixture::writeBmp(picture + ".BMP", plainPicture(4, 2, 9));
    const std::string missing = deep + "/MISSING-WITH-A-LONG-NAME";

    EXPECT_EQ(run({picture, missing}), 0);
    EXPECT_EQ(opened(), (std::vector<std::string>{picture + ".BMP", missing + ".BMP"}));
    EXPECT_EQ(pixelAtKeyWait(host), (std::vector<std::uint8_t>{9}));
    EXPECT_NE(host.transcript.find(notFound(missing + ".BMP")), std::string::npos);
}

TEST_F(ViewerRunTest, MoreFilesThanTheFirstTableHoldsAreAllShown) {
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.BMP", i);
        fixture::writeBmp(name, plainPicture(4, 1, static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(run({"/K", "/S", "P*.BMP"}), 0);
    std::vector<std::string> names = opened();
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names[256], "P256.BMP");
    EXPECT_EQ(names[299], "P299.BMP");
    EXPECT_EQ(machine().video.contents()[0], 299 & 0xFF) << "the last picture is the one kept";
}

}  // namespace
