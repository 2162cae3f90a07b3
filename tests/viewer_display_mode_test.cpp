// Entering and leaving the 256-colour mode and the resident extension call,
// as BIOS calls and port writes in the trace and as display state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "machine/machine.h"

namespace {

using pc98::machine;
using Lines = std::vector<std::string>;

class ViewerDisplayModeTest : public ::testing::Test {
protected:
    void SetUp() override { powerOn({}); }
    void TearDown() override {
        machine().trace.keepInMemory(false);
        machine().settings = {};
        machine().reset();
    }
    static void powerOn(const pc98::MachineSettings& settings) {
        machine().settings = settings;
        machine().reset();
        machine().trace.keepInMemory(true);
        viewer = {};
        viewer.screenLines = 400;
    }
    // The trace from the first line that starts with `first` to the end.
    static Lines traceFrom(const std::string& first) {
        const Lines& lines = machine().trace.lines();
        auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; });
        return Lines(at, lines.end());
    }
    static int countStarting(const std::string& prefix) {
        const Lines& lines = machine().trace.lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

TEST_F(ViewerDisplayModeTest, EnterGraphicsModeSavesTheModeAndBlanksThePlane) {
    pc98::MachineSettings settings;
    settings.bootModeAL = 0x4e;  // not one of the program's own modes
    settings.bootModeBH = 0x11;
    powerOn(settings);
    machine().video.fill(0x33);
    machine().palette.entries[0] = {9, 9, 9};
    machine().text.at(3, 3).code = 'X';

    enterGraphicsMode();

    EXPECT_EQ(viewer.savedModeAL, 0x4e);
    EXPECT_EQ(viewer.savedModeBH, 0x11);
    // After the text services: mode read, 256 colours on, entry 0 black.
    EXPECT_EQ(traceFrom("int 18 ax=3100"),
              (Lines{"int 18 ax=3100 bx=0000 cx=0000 dx=0000 -> ax=314e bx=1100 cx=0000 dx=0000",
                     "int 18 ax=4d00 bx=0000 cx=0100 dx=0000", "out 00a8 00", "out 00aa 00", "out 00ac 00",
                     "out 00ae 00"}));
    EXPECT_EQ(countStarting("int 18 ax=4100"), 1);  // graphics off by the text mode switch
    EXPECT_EQ(machine().videoProbe.planeClears, 1u);
    const auto& crt = machine().crt;
    EXPECT_TRUE(crt.color256);
    EXPECT_FALSE(crt.cursorOn);
    EXPECT_FALSE(crt.graphicsOn);
    EXPECT_EQ(machine().text.at(3, 3).code, 0x20);
    EXPECT_EQ(machine().palette.entries[0].green, 0);
    for (std::size_t i = 0; i < pc98::kVideoBytes; ++i) ASSERT_EQ(machine().video.contents()[i], 0) << "byte " << i;
    EXPECT_EQ(machine().video.bankRegister, 15);
}

TEST_F(ViewerDisplayModeTest, StartGraphicsDisplayByLinesAndStartUpMode) {
    struct Case {
        const char* name;
        std::int16_t screenLines;
        std::uint8_t bootModeAL;
        Lines expected;
    };
    const Lines displayOn = {"int 18 ax=0c00 bx=0000 cx=0000 dx=0000", "out 006a 07", "out 006a 21", "out 00a2 0d"};
    auto with = [&](Lines head) {
        head.insert(head.end(), displayOn.begin(), displayOn.end());
        return head;
    };
    const Case cases[] = {
        {"400 lines from mode 08h", 400, 0x08, with({"int 18 ax=3008 bx=2100 cx=0000 dx=0000"})},
        {"400 lines from mode 0Ch", 400, 0x0c,
         with({"int 18 ax=3008 bx=2100 cx=0000 dx=0000", "out 09a8 01"})},
        {"480 lines from mode 0Ch", 480, 0x0c, with({"int 18 ax=300c bx=3200 cx=0000 dx=0000"})},
        {"480 lines from mode 08h", 480, 0x08, with({"int 18 ax=300c bx=3200 cx=0000 dx=0000"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc98::MachineSettings settings;
        settings.bootModeAL = c.bootModeAL;
        powerOn(settings);
        viewer.screenLines = c.screenLines;
        enterGraphicsMode();
        machine().trace.clear();

        startGraphicsDisplay();

        EXPECT_EQ(machine().trace.lines(), c.expected);
        const auto& crt = machine().crt;
        EXPECT_EQ(crt.lines(), c.screenLines);
        EXPECT_TRUE(crt.textOn);
        EXPECT_TRUE(crt.graphicsOn);
        EXPECT_TRUE(crt.color256Selected);
    }
}

TEST_F(ViewerDisplayModeTest, LeaveGraphicsModeRestoresExactlyTheSavedBytes) {
    pc98::MachineSettings settings;
    settings.bootModeAL = 0x4e;
    settings.bootModeBH = 0x11;
    powerOn(settings);
    viewer.screenLines = 480;
    enterGraphicsMode();
    startGraphicsDisplay();
    putPixel(10, 10, 7);
    setPaletteEntry(0, 50, 60, 70);
    machine().text.at(0, 0).code = 'B';
    machine().trace.clear();

    leaveGraphicsMode();

    const Lines& lines = machine().trace.lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
              (Lines{"int 18 ax=304e bx=1100 cx=0000 dx=0000", "out 00a8 00", "out 00aa 00", "out 00ac 00",
                     "out 00ae 00", "int 18 ax=4d00 bx=0000 cx=0000 dx=0000"}));
    const auto& crt = machine().crt;
    EXPECT_EQ(crt.modeAL, 0x4e);
    EXPECT_EQ(crt.modeBH, 0x11);
    EXPECT_FALSE(crt.color256);
    EXPECT_FALSE(crt.graphicsOn);
    EXPECT_TRUE(crt.cursorOn);
    EXPECT_EQ(machine().video.at(10 * 640 + 10), 0);
    EXPECT_EQ(machine().palette.entries[0].red, 0);
    EXPECT_EQ(machine().text.at(0, 0).code, 0x20);
    EXPECT_EQ(machine().videoProbe.planeClears, 2u);  // the start-up text mode again
}

TEST_F(ViewerDisplayModeTest, ResidentExtensionRefresh) {
    struct Case {
        const char* name;
        bool present;
        std::int16_t keepScreen;
        Lines expected;
    };
    const Lines probeOnly = {"int 18 ax=1800 bx=5454 cx=0000 dx=0000"};
    const Lines refresh = {"int 18 ax=1800 bx=5454 cx=0000 dx=0000 -> ax=5454 bx=5454 cx=0000 dx=0000",
                           "int 18 ax=1810 bx=5454 cx=0000 dx=0000 -> ax=bead bx=5454 cx=0000 dx=0000",
                           "int 18 ax=1811 bx=5454 cx=0000 dx=bead -> ax=1811 bx=5454 cx=0000 dx=bead"};
    Lines refreshAndShow = refresh;
    refreshAndShow.push_back("out 00a2 0d");
    const Case cases[] = {
        {"no extension", false, 0, probeOnly},
        {"no extension, /S", false, 1, probeOnly},
        {"extension", true, 0, refresh},
        {"extension, /S", true, 1, refreshAndShow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc98::MachineSettings settings;
        settings.residentExtension = c.present;
        settings.extensionWord = 0xbead;
        powerOn(settings);
        viewer.keepScreen = c.keepScreen;

        refreshResidentExtension();

        EXPECT_EQ(machine().trace.lines(), c.expected);
        EXPECT_EQ(machine().crt.extensionWord, 0xbead);
    }
}

TEST_F(ViewerDisplayModeTest, FullRoundTripLeavesTheStartUpDisplay) {
    pc98::MachineSettings settings;
    settings.bootModeAL = 0x0c;
    settings.bootModeBH = 0x32;
    powerOn(settings);
    enterGraphicsMode();
    startGraphicsDisplay();
    EXPECT_EQ(machine().crt.lines(), 400);
    EXPECT_EQ(machine().crt.port9a8, 0x01);
    leaveGraphicsMode();
    refreshResidentExtension();
    EXPECT_EQ(machine().crt.modeAL, 0x0c);
    EXPECT_EQ(machine().crt.modeBH, 0x32);
    EXPECT_EQ(countStarting("out 00a2"), 1);  // only the display start
    EXPECT_EQ(countStarting("int 18 ax=18"), 1);
}

}  // namespace
