// pixvu alone on a pseudo-terminal of the test's own: all it writes there,
// in each mode, on terminals of any size they claim, answering its queries
// or not.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>
#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "terminal_harness.h"

namespace {

using namespace frontend_test;
using namespace terminal_test;
using namespace std::chrono_literals;

// The terminal a run gets: its size, TERM, and what it answers to the
// queries once their DA1 has come (nothing, as a plain pty, by default).
struct PseudoTerminal {
    unsigned short rows = 30, columns = 100, xPixels = 1000, yPixels = 600;
    const char* term = "xterm-256color";  // nullptr: not set
    std::string answers;
    std::string key = " ";  // cooked, as none leaves it, a line
};

struct PseudoTerminalRun {
    std::string written;  // all pixvu wrote there
    int status = -1;      // as waitpid gives it
};

// pixvu alone on `terminal` (the controlling one, standard input, output and
// error). It gets one key (a space) once what it wrote so far passes
// `readyForKey`.
PseudoTerminalRun runOn(const PseudoTerminal& terminal, const std::vector<std::string>& args, const fs::path& cwd,
                        const std::function<bool(const std::string&)>& readyForKey) {
    int master = -1;
    winsize size{};
    size.ws_row = terminal.rows;
    size.ws_col = terminal.columns;
    size.ws_xpixel = terminal.xPixels;
    size.ws_ypixel = terminal.yPixels;
    PseudoTerminalRun run;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        if (terminal.term) ::setenv("TERM", terminal.term, 1);
        else ::unsetenv("TERM");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        execProgram(PIXVU_BINARY, args);
    }
    if (pid < 0) return run;
    bool typed = false, answered = terminal.answers.empty();
    const auto deadline = Clock::now() + 30s;
    char buffer[65536];
    while (Clock::now() < deadline) {
        if (!answered && run.written.find("\x1b[c") != std::string::npos)
            answered = ::write(master, terminal.answers.data(), terminal.answers.size()) > 0;
        if (!typed && readyForKey(run.written)) typed = ::write(master, terminal.key.data(), terminal.key.size()) > 0;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO: the program has gone, and the terminal with it
        run.written.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &run.status, 0);
    ::close(master);
    return run;
}

// On a pseudo-terminal of 100 x 30 cells of 10 x 20 pixels that answers nothing.
std::string runOnPseudoTerminal(const std::vector<std::string>& args, const fs::path& cwd,
                                const std::function<bool(const std::string&)>& readyForKey) {
    return runOn(PseudoTerminal{}, args, cwd, readyForKey).written;
}

// On its own terminal (the controlling one, standard output too), the
// transcript stops at the first picture (here before the banner): the /I
// panel's lines are in the picture, never written over it as lines of text.
TEST(TerminalFrontend, OnItsOwnTerminalTheTranscriptStopsAtThePicture) {
    const fs::path dir = freshDirectory("terminal-transcript");
    writePicture(dir / "A.BMP", 320, 200, 0, [](int x, int y) { return (x ^ y) & 0xFF; });
    const std::string written = runOnPseudoTerminal(
        {"--display=terminal", "--terminal-mode=symbols", "/I", "A.BMP"}, dir,
        [](const std::string& out) { return out.find("\x1b[?1049h") != std::string::npos && blockCharacters(out) > 100; });
    const std::size_t enter = written.find("\x1b[?1049h");
    ASSERT_NE(enter, std::string::npos);
    const std::size_t leave = written.find("\x1b[?1049l", enter);
    ASSERT_NE(leave, std::string::npos);
    const std::string during = written.substr(enter, leave - enter);
    EXPECT_NE(during.find(":A.BMP"), std::string::npos) << "the panel, in the picture";
    EXPECT_EQ(during.find(":A.BMP\r\n"), std::string::npos) << "the panel's transcript went over the picture";
    // What the picture hid comes as lines on stderr once the terminal is back.
    EXPECT_NE(written.find(":A.BMP\r\n", leave), std::string::npos);
    fs::remove_all(dir);
}

TEST(TerminalFrontend, EachModeDrawsWithItsOwnSequencesAndKeepsThePictureWithS) {
    struct Case {
        const char* mode;
        std::string imageStart;  // "": symbols, which are characters
    };
    const Case cases[] = {
        {"kitty", "\x1b_G"},
        {"sixel", "\x1bP"},
        {"iterm2", "\x1b]1337;File="},
        {"symbols", ""},
    };
    fs::path dir = freshDirectory("pty");
    writePicture(dir / "A.BMP", 320, 200, 0, [](int x, int y) { return (x ^ y) & 0xFF; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto drawn = [&](const std::string& text) {
            return c.imageStart.empty() ? blockCharacters(text) > 100 : text.find(c.imageStart) != std::string::npos;
        };
        // Drawn in the alternate screen: before it, the queries ask about kitty images.
        auto shown = [&](const std::string& text) {
            const std::size_t enter = text.find("\x1b[?1049h");
            return enter != std::string::npos && drawn(text.substr(enter));
        };
        std::string written =
            runOnPseudoTerminal({"--display=terminal", std::string("--terminal-mode=") + c.mode, "/S", "A.BMP"}, dir, shown);
        const std::size_t enter = written.find("\x1b[?1049h"), leave = written.find("\x1b[?1049l");
        ASSERT_NE(enter, std::string::npos);
        ASSERT_NE(leave, std::string::npos);
        ASSERT_LT(enter, leave);
        const std::string during = written.substr(enter, leave - enter), after = written.substr(leave);
        EXPECT_TRUE(drawn(during));
        EXPECT_TRUE(drawn(after)) << "the picture /S keeps";
        for (const char* other : {"\x1b_G", "\x1bP", "\x1b]1337;"}) {
            if (c.imageStart.rfind(other, 0) != 0) {
                EXPECT_EQ(written.find(other, enter), std::string::npos) << other;
            }
        }
    }
    fs::remove_all(dir);
}

// A kitty picture goes compressed, at the screen's own size: a tenth of what
// raw RGBA at the terminal's pixel size takes (3.3 MB for 100 x 30 cells).
TEST(TerminalFrontend, AKittyPictureIsSentCompressed) {
    fs::path dir = freshDirectory("pty-kitty");
    writePicture(dir / "A.BMP", 640, 400, 1, [](int x, int y) { return (x / 3 + y / 5) & 0xFF; });
    std::string written = runOnPseudoTerminal({"--display=terminal", "--terminal-mode=kitty", "A.BMP"}, dir,
                                              [](const std::string& text) { return text.find("m=0;") != std::string::npos; });
    const std::size_t start = written.find("\x1b_Ga=T,");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(written.find(",o=z,s=640,v=400,", start), std::string::npos) << written.substr(start, 80);
    EXPECT_LT(written.size(), 330000u);
    fs::remove_all(dir);
}

// A run without key waits changes the screen (graphics on, black) and ends
// a moment later: nothing is drawn until the picture it leaves.
TEST(TerminalFrontend, AScreenThatChangesAgainAtOnceIsNotDrawn) {
    fs::path dir = freshDirectory("pty-settle");
    writePicture(dir / "A.BMP", 320, 200, 0, [](int x, int y) { return (x ^ y) & 0xFF; });
    std::string written = runOnPseudoTerminal({"--display=terminal", "--terminal-mode=symbols", "/K", "/S", "A.BMP"},
                                              dir, [](const std::string&) { return false; });
    const std::size_t enter = written.find("\x1b[?1049h"), leave = written.find("\x1b[?1049l");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(blockCharacters(written.substr(enter, leave - enter)), 10);
    EXPECT_GT(blockCharacters(written.substr(leave)), 100) << "the picture /S keeps";
    fs::remove_all(dir);
}

// The sizes of a sixel image, "Pan;Pad;Ph;Pv, in `written`; 0 x 0 where none.
std::pair<int, int> sixelSize(const std::string& written) {
    const std::size_t at = written.find("q\"1;1;");
    if (at == std::string::npos) return {0, 0};
    int width = 0, height = 0;
    std::sscanf(written.c_str() + at + 6, "%d;%d", &width, &height);
    return {width, height};
}

// Any size a terminal claims (anyone on it may set it) gives a picture of
// bounded size, a few MB at most, and a run that ends as it should.
TEST(TerminalFrontend, NoSizeATerminalClaimsMakesAnUnboundedPicture) {
    struct Case {
        PseudoTerminal terminal;
        const char* mode;
    };
    auto sized = [](unsigned short rows, unsigned short columns, unsigned short xPixels, unsigned short yPixels) {
        PseudoTerminal terminal;
        terminal.rows = rows;
        terminal.columns = columns;
        terminal.xPixels = xPixels;
        terminal.yPixels = yPixels;
        return terminal;
    };
    const Case cases[] = {
        {sized(20000, 20000, 0, 0), "symbols"},
        {sized(33000, 33000, 0, 0), "symbols"},
        {sized(10000, 10000, 0, 0), "symbols"},
        {sized(24, 80, 65535, 65535), "sixel"},
        {sized(65535, 65535, 0, 0), "sixel"},
        {sized(65535, 65535, 65535, 65535), "sixel"},
        {sized(65535, 65535, 65535, 65535), "kitty"},
        {sized(65535, 65535, 65535, 65535), "iterm2"},
    };
    const fs::path dir = freshDirectory("pty-sizes");
    // Noise: the most a picture can cost in symbols and sixels.
    unsigned seed = 1;
    writePicture(dir / "A.BMP", 640, 400, 0, [&](int, int) { return (seed = seed * 1103515245 + 12345) >> 24; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " on " << c.terminal.columns << " x " << c.terminal.rows << " cells, "
                                        << c.terminal.xPixels << " x " << c.terminal.yPixels << " pixels");
        const PseudoTerminalRun run = runOn(c.terminal, {"--display=terminal", std::string("--terminal-mode=") + c.mode, "A.BMP"},
                                            dir, [&](const std::string& out) { return out.find("\x1b[0m\x1b[H") != std::string::npos; });
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_LT(run.written.size(), 6'000'000u);
        const auto [width, height] = sixelSize(run.written);
        EXPECT_LE(width, 1600);
        EXPECT_LE(height, 1600);
        EXPECT_NE(run.written.find("\x1b[?1049l"), std::string::npos) << "the terminal's own screen back";
    }
    fs::remove_all(dir);
}

// A terminal that answers says what it shows: sixel from DA1's attribute 4,
// within the largest graphic it names, at the screen's own size where no
// pixels are known; its answers answer no key wait, and a mode forced that
// it says it cannot show gets one line of warning and is drawn in.
TEST(TerminalFrontend, TheTerminalsAnswersChooseTheModeAndNeverReachTheKeys) {
    const fs::path dir = freshDirectory("pty-answers");
    writePicture(dir / "A.BMP", 640, 400, 0, [](int x, int y) { return (x ^ y) & 0xFF; });
    writePicture(dir / "B.BMP", 640, 400, 0, [](int x, int y) { return (x + y) & 0xFF; });
    PseudoTerminal vt340;
    vt340.term = "xterm";
    vt340.xPixels = vt340.yPixels = 0;
    // F4 is ESC [ S in some terminals: an answer read as keys would answer a key wait.
    vt340.answers = "\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[4;600;1000t\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c";
    bool answeredTheWait = false;
    const PseudoTerminalRun sixel = runOn(vt340, {"--display=terminal", "--snapshot=shots", "A.BMP"}, dir, [&](const std::string& out) {
        if (out.find("\x1b[0m\x1b[H") == std::string::npos) return false;
        answeredTheWait = fs::exists(dir / "shots" / "exit.png");
        return true;
    });
    const std::size_t enter = sixel.written.find("\x1b[?1049h");
    ASSERT_NE(enter, std::string::npos) << sixel.written.substr(0, 200);
    EXPECT_EQ(sixelSize(sixel.written), std::make_pair(640, 402)) << "the screen whole, in six-row bands";
    EXPECT_TRUE(fs::exists(dir / "shots" / "0001.png"));
    EXPECT_FALSE(answeredTheWait) << "an answer answered the key wait";
    EXPECT_TRUE(WIFEXITED(sixel.status) && WEXITSTATUS(sixel.status) == 0);

    // The cells' size from 16t: twice the screen (three times would be too
    // many bytes) in 200 x 70 cells of 10 x 20 and a largest graphic of 2000 x 2000.
    PseudoTerminal larger = vt340;
    larger.rows = 70;
    larger.columns = 200;
    larger.answers = "\x1b[?2;0;2000;2000S\x1b[6;20;10t\x1b[?62;4c";
    const PseudoTerminalRun twice = runOn(larger, {"--display=terminal", "A.BMP"}, dir, [](const std::string& out) {
        return out.find("\x1b[0m\x1b[H") != std::string::npos;
    });
    EXPECT_EQ(sixelSize(twice.written), std::make_pair(1280, 804));

    EXPECT_EQ(sixel.written.find("\x1b[?1;3;"), std::string::npos) << "256 registers are enough";

    // 16 colour registers, as a VT340 had: 256 asked for while pixvu draws.
    PseudoTerminal sixteen = vt340;
    sixteen.answers = "\x1b[?1;0;16S\x1b[?62;4c";
    const PseudoTerminalRun raised = runOn(sixteen, {"--display=terminal", "A.BMP"}, dir, [](const std::string& out) {
        return out.find("\x1b[0m\x1b[H") != std::string::npos;
    });
    const std::size_t ask = raised.written.find("\x1b[?1;3;256S"), image = raised.written.find("\x1bP");
    EXPECT_LT(ask, image);
    EXPECT_NE(raised.written.find("\x1b[?1;2S", image), std::string::npos) << "the terminal's own number back";

    PseudoTerminal plain;
    plain.answers = "\x1b[?62;22c";
    for (const char* mode : {"kitty", "sixel"}) {
        SCOPED_TRACE(mode);
        const PseudoTerminalRun forced = runOn(plain, {"--display=terminal", std::string("--terminal-mode=") + mode, "A.BMP"},
                                               dir, [](const std::string& out) { return out.find("\x1b[0m\x1b[H") != std::string::npos; });
        const std::string warning = std::string("pixvu: the terminal says it cannot show ") + mode + " images; drawing them anyway\r\n";
        const std::size_t at = forced.written.find(warning);
        EXPECT_NE(at, std::string::npos) << forced.written.substr(0, 300);
        EXPECT_EQ(forced.written.find(warning, at + 1), std::string::npos) << "one line";
        EXPECT_NE(forced.written.find(std::string(mode) == "kitty" ? "\x1b_Ga=T" : "\x1bP", forced.written.find("\x1b[?1049h")),
                  std::string::npos) << "drawn in the mode asked for";
    }
    // Asked nothing of, it draws in symbols, as the variables say.
    const PseudoTerminalRun symbols = runOn(plain, {"--display=terminal", "A.BMP"}, dir,
                                            [](const std::string& out) { return blockCharacters(out) > 100; });
    EXPECT_GT(blockCharacters(symbols.written), 100);
    EXPECT_EQ(symbols.written.find("\x1bP", symbols.written.find("\x1b[?1049h")), std::string::npos);
    fs::remove_all(dir);
}

// A dumb terminal, or none named, gets no escape sequence: auto goes on to
// no display with its note; asked for explicitly, the terminal is refused.
TEST(TerminalFrontend, ADumbTerminalGetsNoEscapeSequences) {
    const fs::path dir = freshDirectory("pty-dumb");
    writePicture(dir / "A.BMP", 320, 200, 0, [](int x, int y) { return (x ^ y) & 0xFF; });
    for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(term ? term : "no TERM");
        PseudoTerminal terminal;
        terminal.term = term;
        terminal.key = "\n";
        const PseudoTerminalRun automatic = runOn(terminal, {"A.BMP"}, dir, [](const std::string& out) {
            return out.find("the key waits read standard input") != std::string::npos;
        });
        EXPECT_EQ(automatic.written.find('\x1b'), std::string::npos) << automatic.written;
        EXPECT_NE(automatic.written.find("BitMap Viewer for PC-9821"), std::string::npos) << automatic.written;
        EXPECT_NE(automatic.written.find("pixvu: no window and no terminal to show the screens on"), std::string::npos);
        EXPECT_TRUE(WIFEXITED(automatic.status) && WEXITSTATUS(automatic.status) == 0);

        const PseudoTerminalRun asked = runOn(terminal, {"--display=terminal", "A.BMP"}, dir,
                                              [](const std::string&) { return false; });
        EXPECT_EQ(asked.written.find('\x1b'), std::string::npos) << asked.written;
        EXPECT_EQ(std::count(asked.written.begin(), asked.written.end(), '\n'), 1) << asked.written;
        EXPECT_NE(asked.written.find("pixvu: --display=terminal"), std::string::npos) << asked.written;
        EXPECT_TRUE(WIFEXITED(asked.status) && WEXITSTATUS(asked.status) == 2);
    }
    fs::remove_all(dir);
}

// What the program printed after the last screen anybody saw is left on
// the terminal: a file not found, a file that is no bitmap (/K: no key
// wait), then the banner of the end.
TEST(TerminalFrontend, TheMessagesOfTheLastScreenStayOnTheTerminal) {
    const fs::path dir = freshDirectory("pty-messages");
    { std::ofstream(dir / "TEXT.BMP") << "not a picture"; }
    const std::string banner = "BitMap Viewer for PC-9821";
    const std::string notFound = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4"
                                 "\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93. - NOPE.BMP";  // ファイルが見つかりません.
    const std::string notBitmap = "\xE3\x83\x93\xE3\x83\x83\xE3\x83\x88\xE3\x83\x9E\xE3\x83\x83\xE3\x83\x97"
                                  "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xA7\xE3\x81\xAF";  // ビットマップファイルでは
    for (const std::string mode : {"symbols", "sixel"}) {
        SCOPED_TRACE(mode);
        const PseudoTerminalRun run = runOn(PseudoTerminal{}, {"--display=terminal", "--terminal-mode=" + mode, "/K", "NOPE.BMP", "TEXT.BMP"},
                                            dir, [](const std::string&) { return false; });
        const std::size_t leave = run.written.find("\x1b[?1049l");
        ASSERT_NE(leave, std::string::npos);
        const std::string after = run.written.substr(leave);
        const std::size_t message = after.find(notFound), other = after.find(notBitmap), last = after.rfind(banner);
        EXPECT_NE(message, std::string::npos) << after;
        EXPECT_NE(other, std::string::npos) << after;
        EXPECT_LT(message, other);
        EXPECT_LT(other, last) << "the banner of the end last";
    }
    fs::remove_all(dir);
}

}  // namespace
