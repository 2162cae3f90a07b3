// Pixels through the bank window, palette entries through their ports, and
// the clearing of all 16 banks, read back from the machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "viewer/display/screen.h"
#include "machine/machine.h"
#include "viewer_fixture.h"

namespace {

using pc98::machine;

class ViewerVideoTest : public fixture::ViewerTest {
protected:
    ViewerVideoTest() { keepTrace = true; }
};

TEST_F(ViewerVideoTest, PutPixelSelectsTheBankOfItsOffset) {
    struct Case {
        std::int16_t x, y;
        std::size_t offset;
        std::uint16_t bank;
    };
    const Case cases[] = {
        {127, 51, 32767, 0},   // last byte of bank 0
        {128, 51, 32768, 1},   // first byte of bank 1
        {639, 399, 255999, 7}, // last pixel at 400 lines
        {639, 479, 307199, 9}, // last pixel at 480 lines
        {0, 400, 256000, 7},   // below the 400-line screen, not displayed
        {0, 819, 524160, 15},  // the last line of video memory
    };
    auto& video = machine().video;
    auto& probe = machine().videoProbe;
    for (const Case& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        machine().reset();
        putPixel(c.x, c.y, 0x5a);
        EXPECT_EQ(video.bankRegister, c.bank);
        EXPECT_EQ(video.at(c.offset), 0x5a);
        EXPECT_EQ(probe.bankStores, 1u);
        EXPECT_EQ(probe.windowStores, 1u);
        EXPECT_EQ(video.at(c.offset - 1), 0);
        EXPECT_EQ(video.at(c.offset + 1), 0);
    }
}

TEST_F(ViewerVideoTest, PutPixelPastVideoMemoryChangesNothing) {
    auto& video = machine().video;
    putPixel(128, 819, 0x77);  // offset 524288: bank 16
    EXPECT_EQ(video.bankRegister, 16);
    EXPECT_EQ(machine().videoProbe.droppedStores, 1u);
    for (std::size_t i = 0; i < video.contents().size(); ++i) ASSERT_EQ(video.contents()[i], 0) << "byte " << i;
}

TEST_F(ViewerVideoTest, ClearVideoMemoryZeroesAllBanksAndLeavesBankFifteen) {
    auto& video = machine().video;
    video.fill(0xa5);
    machine().videoProbe = {};
    clearVideoMemory();
    for (std::size_t i = 0; i < pc98::kVideoBytes; ++i) ASSERT_EQ(video.contents()[i], 0) << "byte " << i;
    EXPECT_EQ(video.bankRegister, 15);
    EXPECT_EQ(machine().videoProbe.bankStores, 16u);
    EXPECT_EQ(machine().videoProbe.windowStores, 16u * 16384u);  // 16-bit stores
    EXPECT_TRUE(machine().trace.lines().empty());  // no port is touched
}

TEST_F(ViewerVideoTest, SetPaletteEntryWritesIndexGreenRedBlueInPortOrder) {
    setPaletteEntry(5, 10, 20, 30);
    EXPECT_EQ(machine().trace.lines(),
              (std::vector<std::string>{"out 00a8 05", "out 00aa 0a", "out 00ac 14", "out 00ae 1e"}));
    const auto& entry = machine().palette.entries[5];
    EXPECT_EQ(entry.green, 10);
    EXPECT_EQ(entry.red, 20);
    EXPECT_EQ(entry.blue, 30);
}

TEST_F(ViewerVideoTest, SetPaletteEntrySendsOnlyTheLowBytes) {
    setPaletteEntry(256 + 7, 0x1ff, 0x180, 0x2001);
    EXPECT_EQ(machine().trace.lines(),
              (std::vector<std::string>{"out 00a8 07", "out 00aa ff", "out 00ac 80", "out 00ae 01"}));
}

TEST_F(ViewerVideoTest, ReadPaletteEntryGivesBackWhatWasSet) {
    setPaletteEntry(200, 1, 2, 3);
    machine().trace.clear();
    std::uint8_t green = 0, red = 0, blue = 0;
    readPaletteEntry(200, &green, &red, &blue);
    EXPECT_EQ(green, 1);
    EXPECT_EQ(red, 2);
    EXPECT_EQ(blue, 3);
    // Index first, then blue, red, green.
    EXPECT_EQ(machine().trace.lines(),
              (std::vector<std::string>{"out 00a8 c8", "in 00ae 03", "in 00ac 02", "in 00aa 01"}));
}

}  // namespace
