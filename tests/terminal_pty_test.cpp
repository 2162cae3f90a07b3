// pixvu alone on a pseudo-terminal of the test's own: all it writes there,
// in each mode, on terminals of any size they claim, answering its queries
// or not.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "terminal_harness.h"

namespace {

using namespace frontend_test;
using namespace terminal_test;
using namespace std::chrono_literals;

// pixvu alone on a pseudo-terminal of 100 x 30 cells of 10 x 20 pixels: all
// it writes there. It gets one key (a space) once what it wrote so far
// passes `readyForKey`.
std::string runOnPseudoTerminal(const std::vector<std::string>& args, const fs::path& cwd,
                                const std::function<bool(const std::string&)>& readyForKey) {
    int master = -1;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    size.ws_xpixel = 1000;
    size.ws_ypixel = 600;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        execProgram(PIXVU_BINARY, args);
    }
    std::string written;
    if (pid < 0) return written;
    bool typed = false;
    const auto deadline = Clock::now() + 20s;
    char buffer[65536];
    while (Clock::now() < deadline) {
        if (!typed && readyForKey(written)) typed = ::write(master, " ", 1) == 1;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO: the program has gone, and the terminal with it
        written.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return written;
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
    const std::string during = written.substr(enter);
    EXPECT_NE(during.find(":A.BMP"), std::string::npos) << "the panel, in the picture";
    EXPECT_EQ(during.find(":A.BMP\r\n"), std::string::npos) << "the panel's transcript went over the picture";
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
        std::string written =
            runOnPseudoTerminal({"--display=terminal", std::string("--terminal-mode=") + c.mode, "/S", "A.BMP"}, dir, drawn);
        const std::size_t enter = written.find("\x1b[?1049h"), leave = written.find("\x1b[?1049l");
        ASSERT_NE(enter, std::string::npos);
        ASSERT_NE(leave, std::string::npos);
        ASSERT_LT(enter, leave);
        const std::string during = written.substr(enter, leave - enter), after = written.substr(leave);
        EXPECT_TRUE(drawn(during));
        EXPECT_TRUE(drawn(after)) << "the picture /S keeps";
        for (const char* other : {"\x1b_G", "\x1bP", "\x1b]1337;"}) {
            if (c.imageStart.rfind(other, 0) != 0) {
                EXPECT_EQ(written.find(other), std::string::npos) << other;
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

}  // namespace
