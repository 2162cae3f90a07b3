#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/console.h"
#include "machine/text_screen.h"

namespace {

using pc98::Console;
using pc98::TextScreen;

class MachineConsoleTest : public ::testing::Test {
protected:
    void write(std::string_view bytes) {
        console.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::uint16_t code(int row, int column) const { return screen.at(row, column).code; }
    // Puts the row number's letter into column 0 of every row, to follow scrolling.
    void markRows() {
        for (int r = 0; r < screen.rows; ++r) screen.at(r, 0).code = static_cast<std::uint16_t>('A' + r);
    }

    TextScreen screen;
    Console console{screen};
};

TEST_F(MachineConsoleTest, AsciiAndHalfWidthKatakanaTakeOneCellEach) {
    write("A\xB1\xDF~");  // A, katakana A, the semi-voiced mark, tilde
    EXPECT_EQ(code(0, 0), 0x41);
    EXPECT_EQ(code(0, 1), 0xB1);
    EXPECT_EQ(code(0, 2), 0xDF);
    EXPECT_EQ(code(0, 3), 0x7E);
    EXPECT_EQ(code(0, 4), TextScreen::kBlankCode);
    EXPECT_EQ(console.column(), 4);
    EXPECT_EQ(screen.at(0, 1).attribute, TextScreen::kWhite);
}

TEST_F(MachineConsoleTest, FullWidthCharacterFillsTwoCellsWithItsJisCode) {
    write("\x83\x74\x83\x40");  // "fa" in katakana: JIS 2555h, 2521h
    EXPECT_EQ(code(0, 0), 0x2555);
    EXPECT_EQ(code(0, 1), 0x25D5);
    EXPECT_EQ(code(0, 2), 0x2521);
    EXPECT_EQ(code(0, 3), 0x25A1);
    EXPECT_FALSE(TextScreen::isRightHalf(code(0, 0)));
    EXPECT_TRUE(TextScreen::isRightHalf(code(0, 1)));
    EXPECT_EQ(screen.at(0, 1).attribute, TextScreen::kWhite);
    EXPECT_EQ(console.column(), 4);
}

TEST_F(MachineConsoleTest, LeadByteSplitAcrossWritesStillPairs) {
    write("\x83");
    EXPECT_EQ(code(0, 0), TextScreen::kBlankCode);
    write("\x74");
    EXPECT_EQ(code(0, 0), 0x2555);
    EXPECT_EQ(code(0, 1), 0x25D5);
    EXPECT_EQ(console.column(), 2);
}

TEST_F(MachineConsoleTest, LeadByteWithoutTrailIsDropped) {
    write("\x83" "1");  // '1' cannot follow a lead byte
    write("\x83");
    write("\r\x88\x9F");
    EXPECT_EQ(code(0, 0), 0x3021);  // the CR went through, the second lead byte did not
    EXPECT_EQ(code(0, 1), 0x3021 | 0x80);
    EXPECT_EQ(console.column(), 2);

    console.clearScreen();
    write("\x83" "1");
    EXPECT_EQ(code(0, 0), '1');
    EXPECT_EQ(console.column(), 1);
}

TEST_F(MachineConsoleTest, ControlBytes) {
    write("ab\rX");
    EXPECT_EQ(code(0, 0), 'X');
    EXPECT_EQ(code(0, 1), 'b');

    write("\a\b\x01Y");  // BEL, BS and the like show nothing
    EXPECT_EQ(code(0, 1), 'Y');
    EXPECT_EQ(console.column(), 2);

    write("cd\nZ");  // LF alone also returns to column 0
    EXPECT_EQ(console.row(), 1);
    EXPECT_EQ(code(1, 0), 'Z');

    write("\tT");
    EXPECT_EQ(code(1, 8), 'T');
    write("\t");
    EXPECT_EQ(console.column(), 16);
    EXPECT_EQ(code(1, 9), TextScreen::kBlankCode);  // tabs move, they do not blank
}

TEST_F(MachineConsoleTest, TabNearTheRightEdgeWaitsAtColumn79) {
    console.moveCursor(0, 75);
    write("\t");
    EXPECT_EQ(console.column(), 79);
    write("Q");
    EXPECT_EQ(console.row(), 1);
    EXPECT_EQ(code(1, 0), 'Q');
}

TEST_F(MachineConsoleTest, CursorWaitsAtColumn79ThenWraps) {
    console.moveCursor(3, 78);
    write("AB");
    EXPECT_EQ(code(3, 79), 'B');
    EXPECT_EQ(console.row(), 3);
    EXPECT_EQ(console.column(), 79);
    write("C");
    EXPECT_EQ(code(4, 0), 'C');
    EXPECT_EQ(console.row(), 4);
    EXPECT_EQ(console.column(), 1);
}

TEST_F(MachineConsoleTest, LineEndWhileWaitingAddsNoBlankLine) {
    struct Case {
        const char* ending;
        int row;
    };
    const Case cases[] = {{"\r\nX", 4}, {"\nX", 4}, {"\rX", 3}};
    for (const Case& c : cases) {
        console.clearScreen();
        console.moveCursor(3, 79);
        write("B");
        write(c.ending);
        EXPECT_EQ(console.row(), c.row) << c.ending;
        EXPECT_EQ(code(c.row, 0), 'X') << c.ending;
        EXPECT_EQ(console.column(), 1) << c.ending;
    }
}

TEST_F(MachineConsoleTest, FullWidthCharacterNeverSplitsAcrossLines) {
    console.moveCursor(2, 79);
    write("Z");
    console.moveCursor(2, 79);  // not waiting now: the cursor sits on column 79
    write("\x83\x74");
    EXPECT_EQ(code(2, 79), 'Z');
    EXPECT_EQ(code(3, 0), 0x2555);
    EXPECT_EQ(code(3, 1), 0x25D5);

    console.moveCursor(5, 78);
    write("\x83\x40");  // fits exactly: the cursor waits after it
    EXPECT_EQ(code(5, 78), 0x2521);
    EXPECT_EQ(code(5, 79), 0x25A1);
    EXPECT_EQ(console.row(), 5);
    write("\x83\x40");
    EXPECT_EQ(code(6, 0), 0x2521);
    EXPECT_EQ(console.column(), 2);
}

TEST_F(MachineConsoleTest, LineFeedOnTheLastRowScrolls) {
    markRows();
    screen.at(24, 1).attribute = 0x41;
    console.moveCursor(24, 5);
    write("\n");
    EXPECT_EQ(code(0, 0), 'B');
    EXPECT_EQ(code(23, 0), 'Y');
    EXPECT_EQ(screen.at(23, 1).attribute, 0x41);
    for (int c = 0; c < TextScreen::kColumns; ++c) ASSERT_EQ(screen.at(24, c), TextScreen::Cell{}) << c;
    EXPECT_EQ(console.row(), 24);
    EXPECT_EQ(console.column(), 0);
}

TEST_F(MachineConsoleTest, WrapOnTheLastRowScrolls) {
    markRows();
    console.moveCursor(24, 79);
    write("12");
    EXPECT_EQ(code(23, 79), '1');
    EXPECT_EQ(code(24, 0), '2');
    EXPECT_EQ(code(0, 0), 'B');
    EXPECT_EQ(console.row(), 24);
}

TEST_F(MachineConsoleTest, ScrollingKeepsOutOfTheFunctionKeyLineAndBelowA20LineConsole) {
    struct Case {
        const char* mode;
        int lastRow;
    };
    const Case cases[] = {{"\x1b[>1l", 23}, {"\x1b[>3h", 19}};
    for (const Case& c : cases) {
        console.reset();
        screen.clear();
        markRows();
        write(c.mode);
        console.moveCursor(c.lastRow, 0);
        write("\n");
        EXPECT_EQ(console.row(), c.lastRow) << c.mode;
        EXPECT_EQ(code(0, 0), 'B') << c.mode;
        EXPECT_EQ(code(c.lastRow - 1, 0), 'A' + c.lastRow) << c.mode;
        EXPECT_EQ(code(c.lastRow, 0), TextScreen::kBlankCode) << c.mode;
        EXPECT_EQ(code(c.lastRow + 1, 0), 'A' + c.lastRow + 1) << c.mode;  // untouched below
    }
}

TEST_F(MachineConsoleTest, ModeSequencesSetTheirFlags) {
    EXPECT_FALSE(console.functionKeyLine());
    write("\x1b[>1l");
    EXPECT_TRUE(console.functionKeyLine());
    write("\x1b[>1h");
    EXPECT_FALSE(console.functionKeyLine());

    write("\x1b[>3h");
    EXPECT_EQ(console.consoleLines(), 20);
    write("\x1b[>3l");
    EXPECT_EQ(console.consoleLines(), 25);

    write("\x1b[>5h");
    EXPECT_TRUE(console.cursorHidden());
    write("\x1b[>5l");
    EXPECT_FALSE(console.cursorHidden());

    for (int r = 0; r < 25; ++r) EXPECT_EQ(code(r, 0), TextScreen::kBlankCode);
    EXPECT_EQ(console.column(), 0);
}

TEST_F(MachineConsoleTest, CursorPositionSequences) {
    struct Case {
        const char* sequence;
        int row;
        int column;
    };
    const Case cases[] = {
        {"\x1b[5;10H", 4, 9}, {"\x1b[H", 0, 0},      {"\x1b[12;3f", 11, 2}, {"\x1b[;7f", 0, 6},
        {"\x1b[7H", 6, 0},    {"\x1b[99;99H", 24, 79}, {"\x1b[0;0H", 0, 0},
    };
    for (const Case& c : cases) {
        console.moveCursor(10, 40);
        write(c.sequence);
        EXPECT_EQ(console.row(), c.row) << c.sequence + 1;
        EXPECT_EQ(console.column(), c.column) << c.sequence + 1;
    }
    for (int r = 0; r < 25; ++r) EXPECT_EQ(code(r, 0), TextScreen::kBlankCode) << r;
}

TEST_F(MachineConsoleTest, ClearSequencesBlankEveryCellAndGoHome) {
    for (const char* sequence : {"\x1b[2J", "\x1b*"}) {
        write("xyz\r\n\x83\x74");
        screen.at(24, 79) = {'q', 0x41};
        write(sequence);
        for (const TextScreen::Cell& cell : screen.cells) ASSERT_EQ(cell, TextScreen::Cell{}) << sequence + 1;
        EXPECT_EQ(console.row(), 0);
        EXPECT_EQ(console.column(), 0);
    }
}

TEST_F(MachineConsoleTest, UnknownAndMalformedSequencesAreDroppedWhole) {
    console.moveCursor(2, 3);
    for (const char* sequence : {"\x1b[7m", "\x1b[>9h", "\x1b[1;2;3H", "\x1b[2;>3H", "\x1b[2;x", "\x1b[1J", "\x1bZ",
                                 "\x1b[12\x0d", "\x1b[\x1b[5h", "\x1b[1111111111111111111111111111111111111111H"}) {
        write(sequence);
        EXPECT_EQ(console.row(), 2) << sequence + 1;
        EXPECT_EQ(console.column(), 3) << sequence + 1;
    }
    for (const TextScreen::Cell& cell : screen.cells) ASSERT_EQ(cell, TextScreen::Cell{});
    EXPECT_FALSE(console.cursorHidden());
    write("k");
    EXPECT_EQ(code(2, 3), 'k');  // ordinary output goes on after them
}

TEST_F(MachineConsoleTest, EscapeSequenceSplitAcrossWrites) {
    write("\x1b");
    write("[1");
    write("0;2");
    write("0HX");
    EXPECT_EQ(code(9, 19), 'X');
}

TEST_F(MachineConsoleTest, TranscriptGetsEveryByteOutsideEscapes) {
    std::string seen;
    int calls = 0;
    console.transcript = [&](const std::uint8_t* bytes, std::size_t count) {
        seen.append(reinterpret_cast<const char*>(bytes), count);
        ++calls;
    };
    write("Hello\r\n");
    EXPECT_EQ(seen, "Hello\r\n");
    EXPECT_EQ(calls, 1);

    seen.clear();
    write("A\x1b[2JB\x1b[>1h\a\x83");
    write("\x74\x1b[");
    write("5;5Hz\t\x83" "1");
    // Escapes never reach it; text moved to another row starts a new line.
    EXPECT_EQ(seen, "A\nB\a\x83\x74\nz\t\x83" "1");
}

// A panel row whose text wrapped onto the next row, then a move to that
// row: still a new transcript line. A move to where the output stands adds none.
TEST_F(MachineConsoleTest, TranscriptLineAtEveryMoveToAnotherCell) {
    std::string seen;
    console.transcript = [&](const std::uint8_t* bytes, std::size_t count) {
        seen.append(reinterpret_cast<const char*>(bytes), count);
    };
    write("\x1b[3;54H" + std::string(30, 'n'));  // row 2 from column 53: wraps to row 3
    write("\x1b[4;54Hsize");
    console.moveCursor(3, 57);                    // where the output stands
    write("!");
    console.moveCursor(3, 60);
    write("x");
    console.moveCursor(0, 0);
    console.moveCursor(1, 1);                     // no text since the last line feed
    write("y");
    EXPECT_EQ(seen, std::string(30, 'n') + "\nsize!\nx\ny");
}

TEST_F(MachineConsoleTest, MoveCursorClampsAndStopsTheWait) {
    console.moveCursor(-3, 200);
    EXPECT_EQ(console.row(), 0);
    EXPECT_EQ(console.column(), 79);
    console.moveCursor(40, -1);
    EXPECT_EQ(console.row(), 24);
    EXPECT_EQ(console.column(), 0);

    console.moveCursor(1, 79);
    write("W");
    console.moveCursor(1, 79);
    write("V");  // overwrites column 79 instead of wrapping
    EXPECT_EQ(code(1, 79), 'V');
    EXPECT_EQ(code(2, 0), TextScreen::kBlankCode);
}

TEST_F(MachineConsoleTest, ResetRestoresDefaultsButKeepsTheCells) {
    write("\x1b[>1l\x1b[>3h\x1b[>5h\x1b[3;3Hab\x1b[");
    console.reset();
    EXPECT_FALSE(console.functionKeyLine());
    EXPECT_EQ(console.consoleLines(), 25);
    EXPECT_FALSE(console.cursorHidden());
    EXPECT_EQ(console.row(), 0);
    EXPECT_EQ(console.column(), 0);
    EXPECT_EQ(code(2, 2), 'a');
    write("5Hx");  // the unfinished sequence is gone
    EXPECT_EQ(code(0, 0), '5');
    EXPECT_EQ(code(0, 2), 'x');

    write("\x83");
    console.reset();
    write("\x74");  // and so is a waiting lead byte
    EXPECT_EQ(code(0, 0), 0x74);
    EXPECT_EQ(code(0, 1), 'H');
}

}  // namespace
