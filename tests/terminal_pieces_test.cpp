// The terminal frontend's pieces that need no terminal: key decoding, the
// lines printed after the run, the mode chosen, the terminal's answers, where
// a picture goes, the text layer's characters and their places, kitty's
// compressed images.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_harness.h"
#include "host/base/shared_library.h"
#include "host/frontends/terminal/keys.h"
#include "host/frontends/terminal/kitty_image.h"
#include "host/frontends/terminal/placement.h"
#include "host/frontends/terminal/terminal_query.h"
#include "host/frontends/terminal/text_layer.h"
#include "host/frontends/terminal_frontend.h"

namespace {

// The terminal's column of the key table: what a terminal sends for each key
// (xterm, VTE, tmux, the Linux console), and the bytes PC-98 MS-DOS puts in
// the key buffer for the key it stands for, as the window gives them.
TEST(TerminalFrontend, KeysFromTheTerminal) {
    using host::kStopKey;
    struct Case {
        std::string bytes;
        std::vector<int> keys;
    };
    const int esc = 0x1B;
    const Case cases[] = {
        {"a Z9", {'a', ' ', 'Z', '9'}},
        {"\r\t", {0x0D, 0x09}},
        {"\x03", {0x03}},                          // Ctrl+C: a key, which DOS breaks on
        {"\x1C", {kStopKey}},                      // Ctrl+backslash: STOP
        {"\x7F", {0x08}},                          // Backspace: BS
        {"\x1B", {esc}},                           // a lone Esc
        {"\x1B\x1B[A", {esc, 0x0B}},
        {"\x1B[A", {0x0B}},  {"\x1B[B", {0x0A}},  {"\x1B[C", {0x0C}},  {"\x1B[D", {0x08}},
        {"\x1BOA", {0x0B}},  {"\x1BOD", {0x08}},                       // application cursor keys
        {"\x1B[1;2A", {0x0B}}, {"\x1B[1;5C", {0x0C}},                 // Shift+Up, Ctrl+Right
        {"\x1B[H", {0x1A}},  {"\x1BOH", {0x1A}},  {"\x1B[1~", {0x1A}}, {"\x1B[7~", {0x1A}},  // HOME/CLR
        {"\x1B[1;2H", {0x1E}}, {"\x1B[7;2~", {0x1E}},                 // SHIFT+HOME/CLR
        {"\x1B[F", {}},      {"\x1B[4~", {}},                         // End: HELP, empty
        {"\x1B[5~", {}},     {"\x1B[6~", {}},                         // ROLL DOWN, ROLL UP: empty
        {"\x1B[2~", {esc, 'P'}}, {"\x1B[3~", {esc, 'D'}},             // INS, DEL
        {"\x1BOP", {esc, 'S'}}, {"\x1BOQ", {esc, 'T'}}, {"\x1BOR", {esc, 'U'}}, {"\x1BOS", {esc, 'V'}},
        {"\x1B[11~", {esc, 'S'}}, {"\x1B[12~", {esc, 'T'}}, {"\x1B[13~", {esc, 'U'}}, {"\x1B[14~", {esc, 'V'}},
        {"\x1B[15~", {esc, 'W'}}, {"\x1B[17~", {esc, 'E'}}, {"\x1B[18~", {esc, 'J'}}, {"\x1B[19~", {esc, 'P'}},
        {"\x1B[20~", {esc, 'Q'}}, {"\x1B[21~", {esc, 'Z'}},
        {"\x1B[23~", {}},    {"\x1B[24~", {}},                        // F11, F12: vf·1, vf·2, empty
        {"\x1B[1;2P", {'d', 'i', 'r', ' ', 'a', ':', '\r'}},          // Shift+F1
        {"\x1BO2P", {'d', 'i', 'r', ' ', 'a', ':', '\r'}},
        {"\x1B[21;2~", {'t', 'i', 'm', 'e', '\r'}},                   // Shift+F10
        {"\x1B[1;5P", {}},   {"\x1B[15;5~", {}},                      // Ctrl+F1, Ctrl+F5: nothing
        {"\x1B[Z", {0x09}},                                           // Shift+Tab
        {"\x1BOp", {'0'}},   {"\x1BOy", {'9'}},   {"\x1BOM", {0x0D}},  {"\x1BOk", {'+'}},  // keypad
        {"\x1B[200~", {}},   {"\x1B[99Q", {}},                        // unknown: nothing, not its bytes
        {"\x1A", {host::kSuspendKey}},                                // Ctrl+Z
        {"\x1B[?2;0;1000;1000S", {}}, {"\x1B[?62;4c", {}},          // late answers, not f·4 or a key
        {"\x1B[4;600;1000t", {}},
        {"\x1B_Gi=1;OK\x1B\\k", {'k'}},            // a terminal's answer
        {"\x1B]11;rgb:0/0/0\a!", {'!'}},
        {"\x1Bx", {esc, 'x'}},                     // Alt+x
        {"\x82\xA0", {0x82, 0xA0}},                // bytes as they come
    };
    for (const Case& c : cases) EXPECT_EQ(host::terminalKeys(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// A sequence split over two reads is one key; an ESC that nothing follows
// in time is Esc, and an unfinished sequence leaves nothing behind.
TEST(TerminalFrontend, KeySequencesAcrossReads) {
    host::TerminalKeyReader reader;
    EXPECT_EQ(reader.feed("a\x1B"), std::vector<int>{'a'});
    EXPECT_TRUE(reader.pending());
    EXPECT_EQ(reader.feed("[1;2"), std::vector<int>{});
    EXPECT_EQ(reader.feed("A"), std::vector<int>{0x0B});
    EXPECT_FALSE(reader.pending());
    EXPECT_EQ(reader.feed("\x1B"), std::vector<int>{});
    EXPECT_EQ(reader.flush(), std::vector<int>{0x1B});
    EXPECT_EQ(reader.feed("\x1B[1"), std::vector<int>{});
    EXPECT_EQ(reader.flush(), std::vector<int>{});
    EXPECT_EQ(reader.feed("q"), std::vector<int>{'q'});
}

TEST(TerminalFrontend, TheLinesPrintedAfterTheRunStartAtTheFirstWithText) {
    EXPECT_EQ(host::textScreenLines({"", "", "BANNER", "", "message"}), "BANNER\n\nmessage\n");
    EXPECT_EQ(host::textScreenLines({}), "");
    EXPECT_EQ(host::textScreenLines({"", ""}), "");
}

// What the program printed says more than the screen left behind when a
// line of it stands on none of the screen's rows.
TEST(TerminalFrontend, WhatWasSaidIsComparedLineByLineWithTheScreenLeft) {
    const std::vector<std::string> screen = {"BANNER   ", "", "  other"};
    EXPECT_FALSE(host::saysMoreThan("BANNER\n", screen));
    EXPECT_FALSE(host::saysMoreThan("\r\n  BANNER \r\nother\n\n", screen));
    EXPECT_FALSE(host::saysMoreThan("", screen));
    EXPECT_TRUE(host::saysMoreThan("BANNER\nnot found. - NOPE.BMP\nBANNER\n", screen));
    EXPECT_TRUE(host::saysMoreThan("BANNER", {}));
}

// The answers of a round of queries, as terminals give them, one read or
// many, with keys typed among them.
TEST(TerminalAnswers, EachAnswerIsReadAndEverythingElseIsTyped) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        bool da1;
        host::TerminalAnswers expected;
    };
    auto answers = [](bool sixel, bool kitty, int registers, int gw, int gh, int ww, int wh, int cw, int ch,
                      std::string typed) {
        host::TerminalAnswers a;
        a.answered = true;
        a.sixel = sixel;
        a.kitty = kitty;
        a.colourRegisters = registers;
        a.graphicWidth = gw;
        a.graphicHeight = gh;
        a.windowWidth = ww;
        a.windowHeight = wh;
        a.cellWidth = cw;
        a.cellHeight = ch;
        a.typed = std::move(typed);
        return a;
    };
    host::TerminalAnswers none;
    none.typed = "q";
    const Case cases[] = {
        {"xterm as a VT340",
         {"\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[4;650;960t\x1b[6;13;6t\x1b[?63;1;2;4;6;9;15;16;22;28c"},
         true, answers(true, false, 256, 1000, 1000, 960, 650, 6, 13, "")},
        {"kitty, in pieces",
         {"\x1b[?1;3;0S\x1b[?2;3;0S\x1b_Gi=3", "1;OK\x1b\\\x1b[?62;", "c"},
         true, answers(false, true, 0, 0, 0, 0, 0, 0, 0, "")},
        {"tmux: DA1 alone", {"\x1b[?1;2c"}, true, answers(false, false, 0, 0, 0, 0, 0, 0, 0, "")},
        {"keys typed among the answers",
         {"a\x1b[A\x1b[?2;0;800;480Sb\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?64;4cz"},
         true, answers(true, true, 0, 800, 480, 0, 0, 0, 0, "a\x1b[Abz")},
        {"no answer yet", {"q"}, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::TerminalAnswers got;
        std::string held;
        bool da1 = false;
        for (const std::string& read : c.reads) da1 = host::readTerminalAnswers(read, held, got) || da1;
        EXPECT_EQ(da1, c.da1);
        EXPECT_EQ(held, "");
        EXPECT_EQ(got.answered, c.expected.answered);
        EXPECT_EQ(got.sixel, c.expected.sixel);
        EXPECT_EQ(got.kitty, c.expected.kitty);
        EXPECT_EQ(got.colourRegisters, c.expected.colourRegisters);
        EXPECT_EQ(got.graphicWidth, c.expected.graphicWidth);
        EXPECT_EQ(got.graphicHeight, c.expected.graphicHeight);
        EXPECT_EQ(got.windowWidth, c.expected.windowWidth);
        EXPECT_EQ(got.windowHeight, c.expected.windowHeight);
        EXPECT_EQ(got.cellWidth, c.expected.cellWidth);
        EXPECT_EQ(got.cellHeight, c.expected.cellHeight);
        EXPECT_EQ(got.typed, c.expected.typed);
    }
    // One round, DA1 last, the window's pixels asked only where needed.
    EXPECT_EQ(host::terminalQueries(false), "\x1b[?1;1S\x1b[?2;1S\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c");
    EXPECT_NE(host::terminalQueries(true).find("\x1b[14t\x1b[16t"), std::string::npos);
}

// The answers decide; the variables only where the terminal said nothing.
TEST(TerminalAnswers, TheModeIsWhatTheTerminalSaysItShows) {
    using host::TerminalMode;
    host::TerminalAnswers silent, plain, sixel, kitty;
    plain.answered = sixel.answered = kitty.answered = true;
    sixel.sixel = true;
    kitty.kitty = kitty.sixel = true;
    EXPECT_EQ(host::chooseTerminalMode(silent, TerminalMode::Kitty), TerminalMode::Kitty);
    EXPECT_EQ(host::chooseTerminalMode(plain, TerminalMode::Kitty), TerminalMode::Symbols);
    EXPECT_EQ(host::chooseTerminalMode(plain, TerminalMode::Iterm2), TerminalMode::Iterm2);
    EXPECT_EQ(host::chooseTerminalMode(sixel, TerminalMode::Symbols), TerminalMode::Sixel);
    EXPECT_EQ(host::chooseTerminalMode(kitty, TerminalMode::Symbols), TerminalMode::Kitty);
    EXPECT_TRUE(host::terminalCannotShow(TerminalMode::Kitty, sixel));
    EXPECT_TRUE(host::terminalCannotShow(TerminalMode::Sixel, plain));
    EXPECT_FALSE(host::terminalCannotShow(TerminalMode::Sixel, sixel));
    EXPECT_FALSE(host::terminalCannotShow(TerminalMode::Kitty, silent));
    EXPECT_FALSE(host::terminalCannotShow(TerminalMode::Symbols, plain));
    EXPECT_FALSE(host::terminalCannotShow(TerminalMode::Iterm2, plain));
}

// Where the screen goes on terminals of every size, those nobody has
// included: images at the screen's own size or a whole multiple, smaller
// only to fit, bounded; sixels in whole bands of six rows that never reach
// the free row; symbols a cell a pixel at most.
TEST(TerminalPlacement, TheScreenAtItsOwnSizeOrAWholeMultipleAndNeverBeyondTheBounds) {
    using host::TerminalMode;
    struct Case {
        const char* what;
        TerminalMode mode;
        int frameHeight;
        host::TerminalSize size;
        host::TerminalLimits limits;
        host::Placement expected;
    };
    const Case cases[] = {
        {"symbols, 120 x 40", TerminalMode::Symbols, 400, {120, 40, 0, 0}, {}, {120, 38, 0, 0, 0}},
        {"symbols, 100 x 20", TerminalMode::Symbols, 400, {100, 20, 0, 0}, {}, {61, 19, 19, 0, 0}},
        {"symbols, 20000 x 20000", TerminalMode::Symbols, 400, {20000, 20000, 0, 0}, {}, {640, 200, 9680, 0, 0}},
        {"symbols, square cells", TerminalMode::Symbols, 400, {65535, 65535, 1, 1}, {}, {320, 200, 32607, 0, 0}},
        {"sixel, 160 x 50 of 6 x 13", TerminalMode::Sixel, 400, {160, 50, 6, 13}, {}, {107, 31, 26, 640, 400}},
        {"sixel, 80 x 24 of 6 x 13", TerminalMode::Sixel, 400, {80, 24, 6, 13}, {}, {79, 23, 0, 470, 294}},
        {"sixel, /V in 1920 x 1200", TerminalMode::Sixel, 480, {192, 61, 10, 20}, {}, {128, 48, 32, 1280, 960}},
        {"sixel, no pixels said", TerminalMode::Sixel, 400, {300, 100, 0, 0}, {}, {64, 20, 0, 640, 400}},
        {"sixel, cells from 16t", TerminalMode::Sixel, 400, {300, 100, 0, 0}, {0, 0, 10, 20}, {128, 41, 86, 1280, 800}},
        {"sixel, the terminal's largest graphic", TerminalMode::Sixel, 400, {300, 100, 10, 20}, {1000, 1000, 0, 0},
         {64, 21, 118, 640, 400}},
        {"sixel, a small largest graphic", TerminalMode::Sixel, 400, {300, 100, 10, 20}, {500, 500, 0, 0},
         {50, 16, 125, 500, 312}},
        {"sixel, 80 x 24 claiming 65535 x 65535 pixels", TerminalMode::Sixel, 400, {80, 24, 819, 2730}, {},
         {2, 1, 39, 1280, 800}},
        {"sixel, 65535 x 65535 of 1 x 1", TerminalMode::Sixel, 400, {65535, 65535, 1, 1}, {},
         {1280, 804, 32127, 1280, 800}},
        {"kitty, 100 x 30 of 10 x 20", TerminalMode::Kitty, 400, {100, 30, 10, 20}, {1, 1, 0, 0}, {64, 20, 18, 640, 400}},
        {"iterm2, 0 x 0", TerminalMode::Iterm2, 400, {0, 0, 0, 0}, {}, {1, 1, 0, 640, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Placement got = host::placePicture(c.mode, 640, c.frameHeight, c.size, c.limits);
        EXPECT_EQ(got.columns, c.expected.columns);
        EXPECT_EQ(got.rows, c.expected.rows);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.pixelWidth, c.expected.pixelWidth);
        EXPECT_EQ(got.pixelHeight, c.expected.pixelHeight);
    }
}

#ifdef PIXVU_HAVE_CHAFA
TEST(TerminalFrontend, BestModeIsTheFirstImageModeLibchafaKnowsElseSymbols) {
    using host::TerminalMode;
    struct Case {
        std::vector<std::string> variables;
        TerminalMode mode;
    };
    const Case cases[] = {
        {{"TERM=xterm-kitty"}, TerminalMode::Kitty},
        {{"TERM=foot"}, TerminalMode::Sixel},
        {{"TERM=mlterm"}, TerminalMode::Sixel},
        {{"TERM_PROGRAM=iTerm.app"}, TerminalMode::Iterm2},
        {{"TERM=xterm-256color", "COLORTERM=truecolor"}, TerminalMode::Symbols},
        {{"TERM=linux"}, TerminalMode::Symbols},
        {{}, TerminalMode::Symbols},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::bestTerminalMode(c.variables), c.mode) << (c.variables.empty() ? "" : c.variables[0]);
}
#endif

}  // namespace

namespace {

using host::TextCharacter;

// A frame of the given text rows, black, with each character's cells in
// the text layer in `ink` (one of the attribute colours) and painted the way
// a glyph would be: every third pixel, a third of the cells.
host::Frame textFrame(const std::vector<std::string>& rows, std::uint32_t ink = 0xFFFFFF, int height = 400) {
    host::Frame frame;
    frame.width = 640;
    frame.height = height;
    frame.textRows = rows;
    const auto colour = static_cast<std::uint8_t>((ink >> 16 ? 2 : 0) | (ink >> 8 & 0xFF ? 4 : 0) | (ink & 0xFF ? 1 : 0));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        int column = 0;
        for (std::size_t at = 0; at < rows[row].size(); ++at) {
            const auto byte = static_cast<unsigned char>(rows[row][at]);
            if ((byte & 0xC0) == 0x80) continue;
            const int cells = byte < 0x80 || (byte == 0xEF && at + 1 < rows[row].size() &&
                                               static_cast<unsigned char>(rows[row][at + 1]) >= 0xBD)
                                  ? 1
                                  : 2;  // ASCII or U+FF61-FF9F (EF BD A1 on): one cell
            if (byte != ' ') {
                for (int half = 0; half < cells; ++half) {
                    host::TextCell& cell = frame.text.emplace_back();
                    cell.row = static_cast<std::uint16_t>(row);
                    cell.column = static_cast<std::uint16_t>(column + half);
                    cell.colour = colour;
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 8; ++x)
                            if ((8 * half + x + y) % 3 == 0) cell.bits[static_cast<std::size_t>(y)] |= 0x80 >> x;
                }
            }
            column += cells;
        }
    }
    host::paintRgb(frame);
    return frame;
}

TEST(TerminalTextLayer, CharactersStandWhereTheirCellsAreFullWidthTakingTwo) {
    // "ｶﾗｰ" half-width, "情報" full-width, a control character and DEL as blanks.
    host::Frame frame = textFrame({"", "A \xEF\xBD\xB6\xEF\xBE\x97\xEF\xBD\xB0\xE6\x83\x85\xE5\xA0\xB1:x\x1b" "B\x7F" "C"});
    std::vector<TextCharacter> got = host::textCharacters(frame);
    std::vector<TextCharacter> expected = {
        {1, 0, 1, U'A'},      {1, 2, 1, U'\uFF76'}, {1, 3, 1, U'\uFF97'}, {1, 4, 1, U'\uFF70'},
        {1, 5, 2, U'\u60C5'}, {1, 7, 2, U'\u5831'}, {1, 9, 1, U':'},      {1, 10, 1, U'x'},
        {1, 12, 1, U'B'},     {1, 14, 1, U'C'},
    };
    EXPECT_EQ(got, expected);
}

TEST(TerminalTextLayer, NoCharacterThatMovesTheCursorOrChangesTheTerminalComesOut) {
    // C1 (U+009B is CSI), a zero-width space, a direction override, a broken sequence.
    host::Frame frame = textFrame({"a\xC2\x9B" "b\xE2\x80\x8B" "c\xE2\x80\xAE" "d\xE3\x81" "e"});
    for (const TextCharacter& c : host::textCharacters(frame)) {
        EXPECT_TRUE((c.character >= U'a' && c.character <= U'e') || c.character == U'\uFFFD') << std::hex << static_cast<std::uint32_t>(c.character);
    }
}

TEST(TerminalTextLayer, TheColourIsTheGlyphsAndNotThePicturesUnderIt) {
    struct Case {
        std::uint32_t ink, picture;
        std::uint32_t behind;  // what stands behind the character in the terminal
    };
    const Case cases[] = {
        {0xFFFFFF, 0x000000, 0x000000},
        {0x00FFFF, 0x000000, 0x000000},
        {0xFFFFFF, 0xFF0000, 0xFF0000},  // a picture of an attribute colour, over more of the cell than the glyph
        {0xFFFF00, 0x0000FF, 0x0000FF},
        {0xFFFFFF, 0xC0C0C0, 0x303030},  // too close to the ink to read it: darkened
        {0x0000FF, 0x000080, 0xBFBFDF},  // dark ink on a dark picture: lightened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ink << " over " << c.picture);
        host::Frame frame = textFrame({"Hi"}, c.ink);
        for (std::size_t i = 0; i < frame.rgb.size(); i += 3) {  // the picture where the glyph leaves it
            if (frame.rgb[i] || frame.rgb[i + 1] || frame.rgb[i + 2]) continue;
            frame.rgb[i] = c.picture >> 16;
            frame.rgb[i + 1] = c.picture >> 8 & 0xFF;
            frame.rgb[i + 2] = c.picture & 0xFF;
        }
        std::vector<TextCharacter> got = host::textCharacters(frame);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].colour, c.ink);
        EXPECT_EQ(host::backgroundUnder(frame, 0, 0, 160, 50, got[0].colour), c.behind);
    }
}

// The colour comes from the character's cell in the text layer, whatever
// the pixels show: a full-width character's left cell or else its right one,
// the glyph's before the cursor's; white for black ink and where none is.
TEST(TerminalTextLayer, TheColourIsTheCellsFromTheTextLayer) {
    host::Frame frame = textFrame({"AB\xE6\x83\x85\xE5\xA0\xB1" "CD"}, 0xFF0000);  // AB情報CD
    auto& cells = frame.text;
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [](const host::TextCell& cell) { return cell.column == 2 || cell.column == 7; }),
                cells.end());  // 情 draws only in its right half, D nothing
    for (host::TextCell& cell : cells) {
        if (cell.column == 1) cell.colour = 0;  // B in black
        if (cell.column == 3 || cell.column == 6) cell.colour = 4;  // 情 and C in green
    }
    for (int column : {0, 7}) {  // cursors, cyan
        host::TextCell cursor{0, static_cast<std::uint16_t>(column), 5, {}};
        cursor.bits[14] = cursor.bits[15] = 0xFF;
        cells.push_back(cursor);
    }
    const std::vector<std::uint32_t> expected = {0xFF0000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FF00, 0x00FFFF};
    std::vector<std::uint32_t> got;
    for (const TextCharacter& c : host::textCharacters(frame)) got.push_back(c.colour);
    EXPECT_EQ(got, expected);
}

std::string placedText(const std::vector<TextCharacter>& placed, int width, int height) {
    std::vector<std::u32string> grid(static_cast<std::size_t>(height), std::u32string(static_cast<std::size_t>(width), U'.'));
    for (const TextCharacter& c : placed) {
        grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)] = c.character;
        if (c.cells == 2) grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column) + 1] = U'+';
    }
    std::string out;
    for (const std::u32string& line : grid) {
        for (char32_t c : line) out += c < 0x80 ? static_cast<char>(c) : '#';
        out += '\n';
    }
    return out;
}

TEST(TerminalTextLayer, TheTextGridIsSpreadOverTheCanvasAndPackedOnANarrowOne) {
    auto dots = [](int count) { return std::string(static_cast<std::size_t>(count), '.'); };
    // The panel's shape (a heading, a label and its colon), two runs on a row.
    const std::string panel(53, ' ');
    std::vector<std::string> rows(25);
    rows[0] = "BitMap Viewer";
    rows[1] = panel + "Info";
    rows[2] = panel + "Name  :A.BMP";
    rows[3] = "Left" + std::string(26, ' ') + "Right";
    rows[24] = "end";
    host::Frame frame = textFrame(rows);
    const auto characters = host::textCharacters(frame);
    struct Case {
        int width, height;
        std::vector<std::string> lines;  // the rows that hold text, in order
    };
    const Case cases[] = {
        // 120 columns: column 53 at 79, 30 at 45, row 24 of 25 at 36 of 38.
        {120, 38, {"BitMap.Viewer", dots(79) + "Info", dots(79) + "Name..:A.BMP", "Left" + dots(41) + "Right", "end"}},
        // 80 columns: the grid as it is.
        {80, 25, {"BitMap.Viewer", dots(53) + "Info", dots(53) + "Name..:A.BMP", "Left" + dots(26) + "Right", "end"}},
        // 40 columns, 12 rows: rows that would share a canvas row on the next ones.
        {40, 12, {"BitMap.Viewer", dots(26) + "Info", dots(26) + "Name..:A.BMP", "Left" + dots(11) + "Right", "end"}},
        // 12 columns, 6 rows: a run too long for its place pulled left, one
        // that would touch the run before it pushed a cell after it.
        {12, 6, {"BitMap.Viewe", dots(7) + "Info", "Name..:A.BMP", "Left.Right", "end"}},
        // 10 columns, 3 rows: what fits.
        {10, 3, {"BitMap.Vie", "......Info", "Name..:A.B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::istringstream in(placedText(host::placeText(characters, 25, c.width, c.height), c.width, c.height));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            line.erase(line.find_last_not_of('.') + 1);
            if (!line.empty()) lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(TerminalTextLayer, AFullWidthCharacterIsNeverCutAtTheEdge) {
    host::Frame frame = textFrame({std::string(78, ' ') + "\xE6\x83\x85"});  // 情 in columns 78 and 79
    const auto characters = host::textCharacters(frame);
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0].cells, 2);
    for (int width : {5, 30, 79, 80, 81, 160}) {
        auto placed = host::placeText(characters, 25, width, 20);
        ASSERT_EQ(placed.size(), width >= 2 ? 1u : 0u) << width;
        EXPECT_LE(placed[0].column + 2, width) << width;
    }
}

}  // namespace

namespace {

#define PIXVU_TEST_ZLIB_FUNCTIONS(F) F(uncompress)
struct TestZlib {
    static constexpr const char* soname = "libz.so.1";
    PIXVU_TEST_ZLIB_FUNCTIONS(PIXVU_FUNCTION_POINTER)
    void find(host::SharedLibrary& library) { PIXVU_TEST_ZLIB_FUNCTIONS(PIXVU_FIND_FUNCTION) }
};

std::string fromBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || !at || c == '\0') continue;
        value = value << 6 | static_cast<unsigned>(at - digits);
        if ((bits += 6) >= 8) out += static_cast<char>(value >> (bits -= 8) & 0xFF);
    }
    return out;
}

TEST(TerminalKittyImage, TheFramesPixelsCompressedInChunksTheTerminalTakes) {
    EXPECT_EQ(host::base64(reinterpret_cast<const unsigned char*>("pixvu!"), 6), "cGl4dnUh");
    EXPECT_EQ(host::base64(reinterpret_cast<const unsigned char*>("ab"), 2), "YWI=");
    EXPECT_EQ(host::base64(reinterpret_cast<const unsigned char*>("a"), 1), "YQ==");

    std::string why;
    const TestZlib* zlib = host::loadFunctions<TestZlib>(why);
    if (!zlib) GTEST_SKIP() << why;
    host::Frame frame;
    frame.width = 640;
    frame.height = 400;
    for (int i = 0; i < 640 * 400 * 3; ++i) frame.rgb.push_back(static_cast<std::uint8_t>(i * 7 / 3 % 251));
    const std::string image = host::kittyImage(frame, 100, 31, why);
    ASSERT_FALSE(image.empty()) << why;
    EXPECT_EQ(image.rfind("\x1b_Ga=T,q=2,f=24,o=z,s=640,v=400,c=100,r=31,C=1,m=1;", 0), 0u) << image.substr(0, 80);
    std::string payload;
    int chunks = 0;
    for (std::size_t at = 0; (at = image.find("\x1b_G", at)) != std::string::npos; ++chunks) {
        const std::size_t data = image.find(';', at) + 1, end = image.find("\x1b\\", at);
        ASSERT_LE(end - data, 4096u);
        payload += image.substr(data, end - data);
        EXPECT_EQ(image.compare(data - 4, 3, image.find("\x1b_G", end) == std::string::npos ? "m=0" : "m=1"), 0);
        at = end;
    }
    const std::string packed = fromBase64(payload);
    EXPECT_LT(packed.size(), frame.rgb.size() / 2) << "not compressed";
    std::vector<Bytef> unpacked(frame.rgb.size() + 16);
    uLongf size = unpacked.size();
    ASSERT_EQ(zlib->uncompress(unpacked.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
    unpacked.resize(size);
    EXPECT_EQ(unpacked, frame.rgb);
    EXPECT_GT(chunks, 1);
}

}  // namespace
