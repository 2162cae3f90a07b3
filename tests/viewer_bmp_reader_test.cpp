// The BMP reader: default extension, open, signature, header fields, colour
// table and where the pixel data starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/state/viewer_state.h"
#include "viewer/bitmap/bmp_reader.h"
#include "bmp_writer.h"
#include "machine/machine.h"
#include "platform/runtime.h"
#include "viewer_fixture.h"

namespace {

using fixture::BmpColour;
using fixture::BmpLayout;
using pc98::machine;

constexpr std::uint8_t PIXEL_MARKER = 0xA5;   // first byte of every fixture's pixel data
constexpr std::uint8_t GAP_FILLER = 0x5A;

class ViewerBmpReaderTest : public fixture::ViewerTest {
protected:
    fixture::ScratchDir dir;

    void SetUp() override {
        ViewerTest::SetUp();
        viewer.paletteDivisor = 1;
        viewer.waitForKey = 1;
        viewer.screenLines = 400;
    }
    void TearDown() override {
        if (viewer.bitmapFile) streamClose(viewer.bitmapFile);
        ViewerTest::TearDown();
    }

    // Keeps `name` in viewer.fileName, as the file loop does.
    void holdName(const std::string& name) {
        std::free(viewer.fileName);
        viewer.fileNameBytes = name.size() + 5;
        viewer.fileName = static_cast<char*>(std::malloc(viewer.fileNameBytes));
        std::strcpy(viewer.fileName, name.c_str());
    }

    // Opens the file, checks its signature and reads its header; the result
    // is the next byte of the stream.
    int readHeaderOf(const std::vector<std::uint8_t>& bytes) {
        fixture::writeFile("PIC.BMP", bytes);
        holdName("PIC.BMP");
        if (openBitmapFile(viewer.fileName) != 0 || checkBitmapSignature() != 0) return -2;
        readBitmapHeader();
        return streamGetc(viewer.bitmapFile);
    }
};

std::vector<BmpColour> colours(int count) {
    std::vector<BmpColour> table;
    for (int i = 0; i < count; ++i) {
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i ^ 0x55), 0xEE});
    }
    return table;
}

TEST_F(ViewerBmpReaderTest, DefaultExtensionOnlyWithoutAnyDot) {
    struct Case {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"CAT", "CAT.BMP"},
        {"CAT.", "CAT."},
        {"CAT.DIB", "CAT.DIB"},
        {"A:\\DIR.X\\CAT", "A:\\DIR.X\\CAT"},
        {"..\\PICS\\CAT", "..\\PICS\\CAT"},
        {"", ".BMP"},
        {"A:PICTURE1", "A:PICTURE1.BMP"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.name);
        addDefaultExtension(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.result) << c.name;
    }
}

TEST_F(ViewerBmpReaderTest, DefaultExtensionNeverRunsPastTheBuffer) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "ELEVENCHARS");   // 11 characters: with ".BMP" and NUL exactly 16
    addDefaultExtension(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, 16), std::string("ELEVENCHARS.BMP\0", 16));

    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "TWELVECHARSX");
    addDefaultExtension(buffer, 16);
    EXPECT_STREQ(buffer, "TWELVECHARSX") << "no room: the name stays as it is";
    EXPECT_EQ(buffer[13], '#');
}

TEST_F(ViewerBmpReaderTest, OpenFailsWithItsMessageForMissingFilesAndDirectories) {
    std::filesystem::create_directory("FOLDER.BMP");
    for (const char* name : {"NONE.BMP", "FOLDER.BMP"}) {
        host.transcript.clear();
        viewer.bitmapFile = reinterpret_cast<FileStream*>(&host);   // anything but null
        EXPECT_EQ(openBitmapFile(name), -1) << name;
        EXPECT_EQ(viewer.bitmapFile, nullptr) << name;
        EXPECT_EQ(host.transcript, fixture::shiftJis(std::string("ファイルが見つかりません. - ") + name + "\n"));
        EXPECT_EQ(machine().keyWaits(), 0u) << "no key wait after a missing file";
    }
}

TEST_F(ViewerBmpReaderTest, OpenTakesTheCompleteName) {
    std::string deep = dir.path();
    while (deep.size() < 200) deep += "/a-directory-name";
    std::filesystem::create_directories(deep);
    std::string name = deep + "/A-NAME-LONGER-THAN-FIFTEEN.BMP";
    fixture::writeFile(name, {'B', 'M'});
    ASSERT_EQ(openBitmapFile(name.c_str()), 0);
    EXPECT_NE(viewer.bitmapFile, nullptr);
    EXPECT_EQ(host.transcript, "");
}

TEST_F(ViewerBmpReaderTest, SignatureReadsBothBytesAndWaitsForAKeyWhenAsked) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int result;
        int nextByte;   // what follows the two bytes read
    };
    const Case cases[] = {
        {{'B', 'M', 'x'}, 0, 'x'},
        {{'M', 'B', 'x'}, -1, 'x'},
        {{'X', 'M', 'x'}, -1, 'x'},   // the second byte is read all the same
        {{'B', 'A', 'x'}, -1, 'x'},
        {{'B'}, -1, STREAM_EOF},
        {{}, -1, STREAM_EOF},
    };
    for (std::int16_t wait : {1, 0}) {
        for (const Case& c : cases) {
            machine().reset();
            host.transcript.clear();
            viewer.waitForKey = wait;
            fixture::writeFile("FILE.BMP", c.bytes);
            holdName("FILE.BMP");
            ASSERT_EQ(openBitmapFile(viewer.fileName), 0);
            EXPECT_EQ(checkBitmapSignature(), c.result);
            EXPECT_EQ(streamGetc(viewer.bitmapFile), c.nextByte);
            if (c.result == 0) {
                EXPECT_EQ(host.transcript, "");
                EXPECT_EQ(machine().keyWaits(), 0u);
            } else {
                EXPECT_EQ(host.transcript, fixture::shiftJis(
                                          "このファイルはビットマップファイルではありません. - FILE.BMP\n"));
                EXPECT_EQ(machine().keyWaits(), static_cast<std::uint64_t>(wait));
            }
            streamClose(viewer.bitmapFile);
            viewer.bitmapFile = nullptr;
        }
    }
}

TEST_F(ViewerBmpReaderTest, HeaderFieldsColourTableAndPixelStart) {
    struct Case {
        const char* fault;
        BmpLayout bmp;
        std::int16_t width, height, bitsPerPixel, paletteCount;
        int programmed;   // entries of the file's table that reach the palette
    };
    auto layout = [](std::uint16_t bitCount, int tableEntries, std::uint32_t clrUsed, std::uint32_t clrImportant) {
        BmpLayout bmp;
        bmp.width = 3;
        bmp.height = 2;
        bmp.bitCount = bitCount;
        bmp.clrUsed = clrUsed;
        bmp.clrImportant = clrImportant;
        bmp.palette = colours(tableEntries);
        bmp.pixels = {PIXEL_MARKER, 1, 2, 3};
        return bmp;
    };
    std::vector<Case> cases;
    cases.push_back({"8 bits, no biClrUsed: 256 entries", layout(8, 256, 0, 0), 3, 2, 8, 256, 256});
    cases.push_back({"4 bits, no biClrUsed: 16 entries", layout(4, 16, 0, 0), 3, 2, 4, 16, 16});
    cases.push_back({"1 bit, no biClrUsed: 2 entries", layout(1, 2, 0, 0), 3, 2, 1, 2, 2});
    cases.push_back({"24 bits: no table", layout(24, 0, 0, 0), 3, 2, 24, 0, 0});
    cases.push_back({"biClrUsed 16 of 8 bits, biClrImportant 0", layout(8, 16, 16, 0), 3, 2, 8, 16, 16});
    cases.push_back({"biClrUsed and biClrImportant differ", layout(8, 2, 2, 7), 3, 2, 8, 2, 2});
    cases.push_back({"biClrUsed 300: only 256 programmed", layout(8, 300, 300, 0), 3, 2, 8, 300, 256});
    {
        BmpLayout bmp = layout(16, 0, 0, 0);
        bmp.gap = std::vector<std::uint8_t>(12, GAP_FILLER);   // bit-field masks
        cases.push_back({"16 bits with masks: pixels at bfOffBits", bmp, 3, 2, 16, 0, 0});
    }
    {
        BmpLayout bmp = layout(8, 4, 4, 0);
        bmp.infoSize = 124;
        cases.push_back({"124-byte header: table behind it", bmp, 3, 2, 8, 4, 4});
    }
    {
        BmpLayout bmp = layout(8, 4, 4, 0);
        bmp.infoSize = 64;
        cases.push_back({"64-byte header: table behind it", bmp, 3, 2, 8, 4, 4});
    }
    {
        BmpLayout bmp = layout(8, 4, 4, 0);
        bmp.gap = std::vector<std::uint8_t>(3000, GAP_FILLER);
        cases.push_back({"bfOffBits past the table", bmp, 3, 2, 8, 4, 4});
    }
    {
        BmpLayout bmp = layout(8, 4, 4, 0);
        bmp.offBits = 20;
        cases.push_back({"bfOffBits inside the header: pixels follow the table", bmp, 3, 2, 8, 4, 4});
    }
    {
        BmpLayout bmp = layout(8, 256, 0, 0);
        bmp.width = 65636;
        bmp.height = -5;
        bmp.bitCount = 0x0108;
        cases.push_back({"low words and low byte only", bmp, 100, -5, 8, 256, 256});
    }
    {
        BmpLayout bmp = layout(8, 2, 2, 0);
        bmp.compression = 1;
        cases.push_back({"compression is not looked at", bmp, 3, 2, 8, 2, 2});
    }

    for (const Case& c : cases) {
        if (viewer.bitmapFile) streamClose(viewer.bitmapFile);
        viewer.bitmapFile = nullptr;
        machine().reset();
        for (auto& entry : machine().palette.entries) entry = {0x11, 0x22, 0x33};
        EXPECT_EQ(readHeaderOf(fixture::buildBmp(c.bmp)), PIXEL_MARKER) << c.fault;
        EXPECT_EQ(viewer.imageWidth, c.width) << c.fault;
        EXPECT_EQ(viewer.imageHeight, c.height) << c.fault;
        EXPECT_EQ(viewer.bitsPerPixel, c.bitsPerPixel) << c.fault;
        EXPECT_EQ(viewer.paletteCount, c.paletteCount) << c.fault;
        for (int i = 0; i < 256; ++i) {
            const auto& entry = machine().palette.entries[i];
            if (i < c.programmed) {
                const BmpColour& file = c.bmp.palette[i];
                EXPECT_EQ(entry.green, file.green) << c.fault << ", entry " << i;
                EXPECT_EQ(entry.red, file.red) << c.fault << ", entry " << i;
                EXPECT_EQ(entry.blue, file.blue) << c.fault << ", entry " << i;
            } else {
                EXPECT_EQ(entry.green, 0x11) << c.fault << ", entry " << i << " is not the picture's";
            }
        }
    }
}

TEST_F(ViewerBmpReaderTest, HalfBrightnessDividesEveryComponent) {
    viewer.paletteDivisor = 2;
    BmpLayout bmp;
    bmp.bitCount = 1;
    bmp.palette = {{255, 128, 1, 0}, {0, 0, 0, 0}};
    bmp.pixels = {PIXEL_MARKER};
    EXPECT_EQ(readHeaderOf(fixture::buildBmp(bmp)), PIXEL_MARKER);
    EXPECT_EQ(machine().palette.entries[0].green, 64);
    EXPECT_EQ(machine().palette.entries[0].red, 0);
    EXPECT_EQ(machine().palette.entries[0].blue, 127);
}

TEST_F(ViewerBmpReaderTest, PaletteEntriesGoToTheirPortsInOrder) {
    BmpLayout bmp;
    bmp.bitCount = 1;
    bmp.palette = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    bmp.pixels = {PIXEL_MARKER};
    machine().trace.keepInMemory(true);
    EXPECT_EQ(readHeaderOf(fixture::buildBmp(bmp)), PIXEL_MARKER);
    std::vector<std::string> ports;
    for (const std::string& line : machine().trace.lines())
        if (line.rfind("out ", 0) == 0) ports.push_back(line);
    EXPECT_EQ(ports, (std::vector<std::string>{"out 00a8 00", "out 00aa 14", "out 00ac 1e", "out 00ae 0a",
                                               "out 00a8 01", "out 00aa 3c", "out 00ac 46", "out 00ae 32"}));
    machine().trace.keepInMemory(false);
}

TEST_F(ViewerBmpReaderTest, FileEndingInsideTheHeaderReadsAsAllOnes) {
    std::vector<std::uint8_t> bytes = fixture::buildBmp(BmpLayout{});
    bytes.resize(19);   // ends inside the width
    EXPECT_EQ(readHeaderOf(bytes), STREAM_EOF);
    EXPECT_TRUE(streamEof(viewer.bitmapFile));
    EXPECT_EQ(viewer.imageHeight, -1);
    EXPECT_EQ(viewer.bitsPerPixel, 255);
    EXPECT_EQ(viewer.imageWidth, static_cast<std::int16_t>(bytes[18] | 0xFF00));
    EXPECT_EQ(machine().palette.entries[255].green, 255) << "the table of 0xFF bytes still programs";
}

}  // namespace
