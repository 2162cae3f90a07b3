// The run-time services the viewer takes from its platform: streams with
// the C library's end-of-file rules, the far heap, console print, the
// text-screen services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/hardware.h"
#include "platform/runtime.h"
#include "platform/text_services.h"

namespace {

using pc98::machine;

class PlatformTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path previous = std::filesystem::current_path();

    void SetUp() override {
        machine().settings = {};
        machine().reset();
        std::string name = ::testing::TempDir() + "pixvu-platform-XXXXXX";
        dir = mkdtemp(name.data());
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        machine().trace.keepInMemory(false);
        machine().reset();
    }
    void write(const std::string& name, std::size_t bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i * 7));
    }
    static std::string row(int r) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(machine().text.at(r, c).code);
        return s;
    }
};

TEST_F(PlatformTest, EndOfFileComesOnlyWithTheReadThatFindsNothing) {
    write("a.bin", 60000);
    FileStream* f = streamOpen("A.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(streamGetc(f), 0);
    std::vector<unsigned char> chunk(30000);
    EXPECT_EQ(streamRead(chunk.data(), 1, 29999, f), 29999u);
    EXPECT_EQ(chunk[0], 7);
    EXPECT_EQ(streamRead(chunk.data(), 1, 30000, f), 30000u);
    EXPECT_EQ(chunk[29999], static_cast<unsigned char>(59999 * 7));
    EXPECT_FALSE(streamEof(f)) << "exactly the last bytes: the indicator stays clear";
    EXPECT_EQ(streamRead(chunk.data(), 1, 30000, f), 0u);
    EXPECT_TRUE(streamEof(f));
    EXPECT_EQ(streamGetc(f), STREAM_EOF);
    EXPECT_EQ(streamClose(f), 0);
    EXPECT_EQ(machine().files.openCount(), 0);
    EXPECT_EQ(machine().farHeap.used(), 0u) << "the stream buffer goes back to the far heap";
}

TEST_F(PlatformTest, ShortReadSetsEndOfFile) {
    write("b.bin", 100);
    FileStream* f = streamOpen("b.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> chunk(30000, 0xEE);
    EXPECT_EQ(streamRead(chunk.data(), 1, 30000, f), 100u);
    EXPECT_TRUE(streamEof(f));
    EXPECT_EQ(chunk[100], 0xEE) << "bytes behind the last one read keep their contents";
    streamClose(f);
}

TEST_F(PlatformTest, ReadErrorSetsTheErrorIndicatorNotEndOfFile) {
    write("c.bin", 5000);
    FileStream* f = streamOpen("c.bin", "rb");
    ASSERT_NE(f, nullptr);
    machine().files.failReadsAfter(1000);
    std::vector<unsigned char> chunk(30000);
    EXPECT_EQ(streamRead(chunk.data(), 1, 30000, f), 1000u);
    EXPECT_TRUE(streamError(f));
    EXPECT_FALSE(streamEof(f));
    EXPECT_EQ(streamGetc(f), STREAM_EOF);
    streamClose(f);
}

TEST_F(PlatformTest, StreamsWorkUnbufferedWhenTheFarHeapIsFull) {
    write("d.bin", 3);
    machine().farHeap.setBudget(0);
    FileStream* f = streamOpen("d.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(streamGetc(f), 0);
    EXPECT_EQ(streamGetc(f), 7);
    EXPECT_EQ(streamGetc(f), 14);
    EXPECT_EQ(streamGetc(f), STREAM_EOF);
    EXPECT_TRUE(streamEof(f));
    streamClose(f);
}

TEST_F(PlatformTest, OpenFailsForMissingFilesAndDirectories) {
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(streamOpen("missing.bmp", "rb"), nullptr);
    EXPECT_EQ(streamOpen("SUB", "rb"), nullptr);
    EXPECT_EQ(machine().files.openCount(), 0);
}

TEST_F(PlatformTest, ExitClosesOpenStreams) {
    write("e.bin", 10);
    int code = startProgram(
        [](int, char**) -> int {
            streamOpen("e.bin", "rb");
            exitProgram(7);
        },
        0, nullptr);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(machine().files.openCount(), 0);
    EXPECT_EQ(startProgram([](int, char**) { return 4; }, 0, nullptr), 4);
}

// A run of OUTs does what the same OUTs one by one do, palette ports and
// others mixed, traced or not; a STOP waiting before the run is taken before
// its first write.
TEST_F(PlatformTest, PortRunsActAsSingleOuts) {
    // Whole entries, single palette OUTs between them, and other ports.
    const PortWrite run[] = {{0xa8, 7},    {0xaa, 1},    {0xac, 2},    {0xae, 3},    {0xac, 4},
                             {0xa8, 8},    {0xaa, 5},    {0xac, 6},    {0xae, 7},    {0xaa, 9},
                             {0x6a, 0x21}, {0xa8, 9},    {0xae, 0x40}, {0x00, 0x20}, {0xac, 0x50}};
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        pc98::Machine& m = machine();
        m.reset();
        m.trace.keepInMemory(traced);
        for (const PortWrite& w : run) m.out(w.port, w.value);
        const pc98::Palette onePerCall = m.palette;
        const std::vector<std::string> lines = m.trace.lines();
        const std::uint32_t acknowledged = m.interrupts.endOfInterrupts();
        m.reset();
        m.trace.keepInMemory(traced);
        outPorts(run, static_cast<int>(std::size(run)));
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(m.palette.entries[i].green, onePerCall.entries[i].green) << i;
            EXPECT_EQ(m.palette.entries[i].red, onePerCall.entries[i].red) << i;
            EXPECT_EQ(m.palette.entries[i].blue, onePerCall.entries[i].blue) << i;
        }
        EXPECT_EQ(m.palette.index, 9);
        EXPECT_EQ(m.palette.entries[9].red, 0x50) << "after the other ports, the palette ports again";
        EXPECT_TRUE(m.crt.color256Selected);
        EXPECT_EQ(m.interrupts.endOfInterrupts(), acknowledged);
        EXPECT_EQ(m.trace.lines(), lines);
    }
    static int stops;
    for (bool entry : {false, true}) {
        SCOPED_TRACE(entry ? "one entry" : "a run");
        stops = 0;
        pc98::Machine& m = machine();
        m.reset();
        m.interrupts.setVector(0x06, [] { stops += machine().palette.index == 0 ? 1 : 100; });
        m.interrupts.raiseStop();
        if (entry) outPaletteEntry(7, 1, 2, 3);
        else outPorts(run, 4);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(m.palette.entries[7].blue, 3);
    }
}

// An entry's four OUTs at once are the four one after the other: the same
// entry, index and trace.
TEST_F(PlatformTest, APaletteEntryActsAsItsFourOuts) {
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        pc98::Machine& m = machine();
        m.reset();
        m.trace.keepInMemory(traced);
        for (const PortWrite& w : {PortWrite{0xa8, 0x11}, PortWrite{0xaa, 1}, PortWrite{0xac, 2}, PortWrite{0xae, 3}})
            m.out(w.port, w.value);
        const pc98::Palette onePerCall = m.palette;
        const std::vector<std::string> lines = m.trace.lines();
        m.reset();
        m.trace.keepInMemory(traced);
        outPaletteEntry(0x11, 1, 2, 3);
        EXPECT_EQ(m.palette.index, onePerCall.index);
        EXPECT_EQ(m.palette.entries[0x11].green, 1);
        EXPECT_EQ(m.palette.entries[0x11].red, 2);
        EXPECT_EQ(m.palette.entries[0x11].blue, 3);
        EXPECT_EQ(m.trace.lines(), lines);
    }
}

TEST_F(PlatformTest, ConsolePrintFormatsOntoTheTextScreen) {
    std::string longName(300, 'n');
    consolePrint("%s:%d", longName.c_str(), -12);
    EXPECT_EQ(row(0), std::string(80, 'n'));
    EXPECT_EQ(row(3).substr(0, 64), std::string(60, 'n') + ":-12");
}

TEST_F(PlatformTest, TextServicesHaveTheirEffects) {
    auto& m = machine();
    m.trace.keepInMemory(true);
    consolePrint("junk");
    selectVideoMode(TEXT_MODE_80X25);
    EXPECT_EQ(row(0), std::string(80, ' '));
    EXPECT_TRUE(m.crt.textOn);
    EXPECT_FALSE(m.crt.graphicsOn);
    EXPECT_EQ(m.videoProbe.planeClears, 1u);
    EXPECT_FALSE(m.console.functionKeyLine());
    EXPECT_EQ(m.console.consoleLines(), 25);
    EXPECT_TRUE(m.crt.cursorOn) << "never set: shown";

    EXPECT_EQ(setCursorVisible(0), 1);
    EXPECT_FALSE(m.crt.cursorOn);
    selectVideoMode(TEXT_MODE_80X25);
    EXPECT_FALSE(m.crt.cursorOn) << "mode 3 keeps the last cursor setting";
    selectVideoMode(TEXT_MODE_STARTUP);
    EXPECT_TRUE(m.crt.cursorOn);

    setTextRowColumn(2, 54);
    EXPECT_EQ(m.console.row(), 1);
    EXPECT_EQ(m.console.column(), 53);
    EXPECT_EQ(setTextRowColumn(99, -4), 2 * 256 + 54);
    EXPECT_EQ(m.console.row(), 24);
    EXPECT_EQ(m.console.column(), 0);
    consolePrint("x");
    EXPECT_EQ(m.text.at(24, 0).code, 'x');
    clearScreenArea(CLEAR_TEXT_SCREEN);
    EXPECT_EQ(m.text.at(24, 0).code, 0x20);
    EXPECT_EQ(m.text.at(24, 0).attribute, 0xE1);
    EXPECT_EQ(m.console.row(), 0);
    EXPECT_EQ(m.trace.lines().back(), "int dc ax=0300 bx=0000 cx=0010 dx=0000");
}

}  // namespace
