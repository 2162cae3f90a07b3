// Faults from outside the file's bytes: files that vanish or change between
// the wildcard expansion and the open, read errors, a far heap that runs out
// at each allocation, and the STOP key at every stage of a run. Each case
// ends with the documented exit code and the machine as a finished run
// leaves it: display restored, no open file, an empty far heap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_writer.h"
#include "robust_harness.h"
#include "viewer_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pc98::machine;

constexpr std::size_t VISIBLE_BYTES = 640 * 400;

std::string notFound(const std::string& name) { return fixture::shiftJis("ファイルが見つかりません. - ") + name + "\n"; }

// Every trace line, as it is recorded, goes to `onLine`: a test presses STOP
// at the call it picks. STOP from here is safe: the handler's own trace line
// waits in the interrupt ring.
class TraceTap {
public:
    explicit TraceTap(std::function<void(const std::string&)> onLine) : onLine_(std::move(onLine)) {
        cookie_io_functions_t io{nullptr, &TraceTap::write, nullptr, nullptr};
        file_ = fopencookie(this, "w", io);
        setvbuf(file_, nullptr, _IONBF, 0);
        machine().trace.writeTo(file_);
    }
    ~TraceTap() {
        machine().trace.writeTo(nullptr);
        std::fclose(file_);
    }
    TraceTap(const TraceTap&) = delete;
    TraceTap& operator=(const TraceTap&) = delete;

private:
    static ssize_t write(void* self, const char* bytes, std::size_t count) {
        auto* tap = static_cast<TraceTap*>(self);
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != '\n') {
                tap->line_ += bytes[i];
                continue;
            }
            tap->onLine_(tap->line_);
            tap->line_.clear();
        }
        return static_cast<ssize_t>(count);
    }

    std::function<void(const std::string&)> onLine_;
    std::FILE* file_;
    std::string line_;
};

bool isRead(const std::string& line) { return line.rfind("int 21 ax=3f00", 0) == 0; }
bool isOpen(const std::string& line) { return line.rfind("int 21 ax=3d00", 0) == 0; }
bool isClose(const std::string& line) { return line.rfind("int 21 ax=3e00", 0) == 0; }

int countLines(bool (*what)(const std::string&)) {
    int n = 0;
    for (const std::string& line : machine().trace.lines()) n += what(line);
    return n;
}

// An 8-bit picture whose every pixel says where it is; `height` rows of 640
// are 640 bytes each, so a chunk of 30,000 bytes holds 46.875 rows.
fixture::BmpLayout patternPicture(int width, int height) {
    fixture::BmpLayout bmp;
    bmp.bitCount = 8;
    bmp.width = width;
    bmp.height = height;
    for (int i = 0; i < 256; ++i)
        bmp.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i ^ 0x5a), 0});
    bmp.pixels = fixture::pixels8(width, height, [](int x, int y) { return (x * 3 + y * 7) % 251 + 1; });
    return bmp;
}

Bytes patternScreen(int width, int height) {
    Bytes screen(VISIBLE_BYTES, 0);
    for (int y = 0; y < height && y < 400; ++y)
        for (int x = 0; x < width && x < 640; ++x)
            screen[y * 640 + x] = static_cast<std::uint8_t>((x * 3 + y * 7) % 251 + 1);
    return screen;
}

class RobustFaultsTest : public fixture::ViewerTest {
protected:
    RobustFaultsTest() { keepTrace = true; }
    void SetUp() override {
        ViewerTest::SetUp();
        host.otherKey = ' ';
        host.screenBytes = VISIBLE_BYTES;
    }

    int run(const std::vector<std::string>& args, std::size_t farHeap = pc98::FarHeap::kDefaultBudget) {
        robust::powerOn(farHeap);
        machine().setHost(&host);
        int code = robust::runViewer(args);
        machine().setHost(nullptr);
        return code;
    }
    void expectCleanEnd(int code, robust::Expected expected = {}) {
        std::vector<std::string> bad = robust::checkRun(code, expected);
        EXPECT_TRUE(bad.empty()) << robust::joined(bad);
    }

    fixture::ScratchDir dir;
};

TEST_F(RobustFaultsTest, FilesThatVanishOrChangeAfterTheExpansion) {
    // The wildcard is expanded before the display is switched; the files are
    // changed at that first switch, before the loop opens any of them.
    fixture::writeBmp("A.BMP", patternPicture(8, 8));
    fixture::writeBmp("B.BMP", patternPicture(8, 8));
    fixture::writeBmp("C.BMP", patternPicture(8, 8));
    fixture::writeBmp("D.BMP", patternPicture(16, 4));
    bool changed = false;
    host.atDisplayChange = [&] {
        if (changed) return;
        changed = true;
        std::filesystem::remove("B.BMP");
        std::filesystem::remove("C.BMP");
        std::filesystem::create_directory("C.BMP");
        std::filesystem::remove("D.BMP");
        fixture::writeFile("D.BMP", {'B'});  // now one byte long
    };
    const int code = run({"/K", "*.BMP"});
    expectCleanEnd(code);
    EXPECT_NE(host.transcript.find(notFound("B.BMP")), std::string::npos) << host.transcript;
    EXPECT_NE(host.transcript.find(notFound("C.BMP")), std::string::npos) << host.transcript;
    EXPECT_NE(host.transcript.find(fixture::shiftJis("このファイルはビットマップファイルではありません. - D.BMP")),
              std::string::npos);
    EXPECT_EQ(countLines(isOpen), 4);
    EXPECT_EQ(countLines(isClose), 2);  // A, and D without its signature
}

TEST_F(RobustFaultsTest, FifoInPlaceOfAFileIsNotWaitedOn) {
    // Opening a FIFO for reading waits for a writer; a viewer must not. If the
    // open blocks, a guard opens the writing end after a while to free it.
    fixture::writeBmp("A.BMP", patternPicture(8, 8));
    host.atDisplayChange = [&] {
        if (std::filesystem::exists("A.BMP") && !std::filesystem::is_fifo("A.BMP")) {
            std::filesystem::remove("A.BMP");
            ASSERT_EQ(mkfifo("A.BMP", 0600), 0);
        }
    };
    std::atomic<bool> done{false};
    std::atomic<bool> freed{false};
    std::thread guard([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            int fd = ::open(dir.file("A.BMP").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                freed = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int code = run({"/K", "*.BMP"});
    done = true;
    guard.join();
    EXPECT_FALSE(freed) << "the open of a FIFO waited for a writer";
    expectCleanEnd(code);
    EXPECT_NE(host.transcript.find(notFound("A.BMP")), std::string::npos) << host.transcript;
}

TEST_F(RobustFaultsTest, ReadErrorShowsWhatAFileCutThereShows) {
    // One chunk: the picture takes three load cycles. The error strikes in
    // the header, in the colour table, in the pixels of each cycle and on
    // the edge of a chunk; a 16-bit picture, which draws nothing and so
    // never completes, must end its cycles too.
    const fixture::BmpLayout bmp = patternPicture(640, 100);
    const Bytes file = fixture::buildBmp(bmp);
    const std::size_t pixels = file.size() - bmp.pixels.size();
    const std::size_t budget = robust::ONE_CHUNK_BYTES + robust::STREAM_BUFFER_BYTES;
    const std::size_t points[] = {0, 1, 30, 300, pixels, pixels + 1000, pixels + 30000, pixels + 30001,
                                  pixels + 45555, file.size() - 1};
    fixture::writeFile("P.BMP", file);
    for (std::size_t point : points) {
        SCOPED_TRACE("error after " + std::to_string(point) + " bytes");
        fixture::writeFile("CUT.BMP", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(point)));
        host.screens.clear();
        int code = run({"CUT.BMP"}, budget);
        expectCleanEnd(code);
        robust::powerOn(budget);
        machine().setHost(&host);
        machine().files.failReadsAfter(static_cast<long>(point));
        code = robust::runViewer({"P.BMP"});
        machine().setHost(nullptr);
        expectCleanEnd(code);
        ASSERT_EQ(host.screens.size(), 2u);
        EXPECT_TRUE(host.screens[0] == host.screens[1]);
    }

    fixture::BmpLayout deep = bmp;
    deep.bitCount = 16;
    fixture::writeBmp("D.BMP", deep);
    robust::powerOn(budget);
    machine().files.failReadsAfter(static_cast<long>(pixels + 40000));
    expectCleanEnd(robust::runViewer({"/K", "D.BMP"}));
}

TEST_F(RobustFaultsTest, FarHeapRunningOutAtEachAllocation) {
    // Chunks are taken greedily; the stream buffer comes from what is left,
    // and a stream without one reads byte by byte. The picture is the same.
    const int width = 640, height = 150;  // 96,000 bytes: four chunks' worth
    fixture::writeBmp("P.BMP", patternPicture(width, height));
    const Bytes want = patternScreen(width, height);
    const std::size_t chunk = robust::ONE_CHUNK_BYTES, buffer = robust::STREAM_BUFFER_BYTES;
    struct Case {
        std::size_t budget;
        int chunks;  // 0: the memory message
    };
    const Case cases[] = {
        {0, 0},
        {chunk - 1, 0},
        {chunk, 1},
        {chunk + buffer - 1, 1},
        {chunk + buffer, 1},
        {2 * chunk - 1, 1},
        {2 * chunk, 2},
        {3 * chunk + buffer, 3},
        {16 * chunk, 16},
        {16 * chunk + buffer, 16},
        {40 * chunk, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("far heap of " + std::to_string(c.budget) + " bytes");
        host.screens.clear();
        host.transcript.clear();
        const int code = run({"P.BMP"}, c.budget);
        if (c.chunks == 0) {
            robust::Expected e;
            e.exitCode = 1;
            e.graphicsPhase = false;
            expectCleanEnd(code, e);
            EXPECT_NE(host.transcript.find(fixture::shiftJis("メモリが足りません.\n")), std::string::npos);
            EXPECT_EQ(countLines(isOpen), 0);
            continue;
        }
        expectCleanEnd(code);
        EXPECT_EQ(viewer.chunkCount, c.chunks);
        ASSERT_EQ(host.screens.size(), 1u);
        EXPECT_TRUE(host.screens[0] == want);
    }
}

// The STOP key at every stage of a run over two pictures. Each case names
// where it presses STOP and what the run must have done by its end.
TEST_F(RobustFaultsTest, StopAtEveryStage) {
    fixture::writeBmp("A.BMP", patternPicture(640, 100));  // three cycles of one chunk
    fixture::BmpLayout grey;
    grey.bitCount = 24;
    grey.width = 200;
    grey.height = 160;  // 96,000 bytes: four cycles of one chunk
    grey.pixels = Bytes(600 * 160, 0x40);
    fixture::writeBmp("G.BMP", grey);
    fixture::writeFile("N.TXT", {'n', 'o'});
    const std::size_t oneChunk = robust::ONE_CHUNK_BYTES + robust::STREAM_BUFFER_BYTES;

    struct Case {
        const char* stage;
        std::vector<std::string> args;
        // Returns true on the trace line at which STOP is pressed.
        std::function<bool(const std::string&, int& seen)> pressAt;
        bool atKey;      // press during the first key wait instead
        int exitCode;
        int opens;       // files opened by the end
        int keyWaits;
    };
    auto nth = [](bool (*what)(const std::string&), int n) {
        return [what, n](const std::string& line, int& seen) { return what(line) && ++seen == n; };
    };
    auto paletteWrite = [](int n) {
        return [n](const std::string& line, int& seen) { return line.rfind("out 00a8", 0) == 0 && ++seen == n; };
    };
    const Case cases[] = {
        {"in the signature's read", {"A.BMP", "G.BMP"}, nth(isRead, 1), false, 1, 1, 0},
        {"in the colour table", {"A.BMP", "G.BMP"}, paletteWrite(100), false, 1, 1, 0},
        {"in the first fill", {"A.BMP", "G.BMP"}, nth(isRead, 4), false, 1, 1, 0},
        {"in the last fill", {"A.BMP", "G.BMP"}, nth(isRead, 6), false, 1, 1, 0},
        // A 24-bit pass programs the grey palette: entry 1 is the first pass's,
        // entry 257 the second's (entry 0 of the mode switch comes first).
        {"in the first pass", {"G.BMP", "A.BMP"}, paletteWrite(2 + 50), false, 1, 1, 0},
        {"in the second pass", {"G.BMP", "A.BMP"}, paletteWrite(2 + 256 + 10), false, 1, 1, 0},
        {"during the key wait", {"A.BMP", "G.BMP"}, nullptr, true, 1, 1, 1},
        {"during the key wait of a file that is no bitmap", {"N.TXT", "A.BMP"}, nullptr, true, 1, 1, 1},
        {"between two files", {"/K", "A.BMP", "G.BMP"}, nth(isClose, 1), false, 1, 1, 0},
        {"after a file that is missing", {"/K", "MISSING.BMP", "A.BMP"}, nth(isOpen, 1), false, 1, 1, 0},
        {"after the last file", {"/K", "A.BMP", "G.BMP"}, nth(isClose, 2), false, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        int seen = 0;
        bool pressed = false;
        TraceTap tap([&](const std::string& line) {
            if (!pressed && c.pressAt && c.pressAt(line, seen)) {
                pressed = true;
                machine().interrupts.raiseStop();
            }
        });
        host.atKey = [&] {
            if (c.atKey && !pressed) {
                pressed = true;
                machine().interrupts.raiseStop();
            }
        };
        host.screens.clear();
        const int code = run(c.args, oneChunk);
        host.atKey = nullptr;
        EXPECT_TRUE(pressed);
        robust::Expected e;
        e.exitCode = c.exitCode;
        expectCleanEnd(code, e);
        EXPECT_EQ(countLines(isOpen), c.opens);
        EXPECT_EQ(machine().keyWaits(), static_cast<std::uint64_t>(c.keyWaits));
        EXPECT_EQ(machine().interrupts.stopsDelivered(), 1u);
    }
}

TEST_F(RobustFaultsTest, StopBeforeTheViewerTakesTheKeyOver) {
    // Before the loop hooks it, STOP is the DOS break: the program ends at its
    // next DOS call with 130, and DOS takes back its memory and files.
    // Pressed before the start, the display is never touched; pressed once
    // the 256-colour mode is on, the display stays as the program left it,
    // as a Ctrl+C does to any DOS program.
    fixture::writeBmp("A.BMP", patternPicture(8, 8));
    {
        SCOPED_TRACE("before the start");
        robust::powerOn();
        machine().setHost(&host);
        machine().interrupts.raiseStop();
        const int code = robust::runViewer({"/K", "A.BMP"});
        machine().setHost(nullptr);
        robust::Expected e;
        e.exitCode = pc98::Machine::kBreakExitCode;
        e.graphicsPhase = false;
        e.breakAllowed = true;
        expectCleanEnd(code, e);
        EXPECT_EQ(countLines(isOpen), 0);
    }
    {
        SCOPED_TRACE("once the 256-colour mode is on, before the loop");
        bool pressed = false;
        host.atDisplayChange = [&] {
            if (!pressed && machine().crt.color256) {
                pressed = true;
                machine().interrupts.raiseStop();
            }
        };
        const int code = run({"/K", "A.BMP"});
        host.atDisplayChange = nullptr;
        EXPECT_TRUE(pressed);
        robust::Expected e;
        e.exitCode = pc98::Machine::kBreakExitCode;
        e.breakAllowed = true;
        e.displayAsLeft = true;
        expectCleanEnd(code, e);
        EXPECT_EQ(machine().trace.lines().back(), "break");
    }
}

}  // namespace
