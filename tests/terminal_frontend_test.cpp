// The terminal for real, in a tmux pane of the test's own (symbols mode):
// the picture, keys, STOP, the text phase, what stays after the run, and the
// terminal's modes put back on every way out. Skipped where tmux is missing.
// Below, the pieces that need no terminal: key decoding, the lines printed
// after the run, the mode libchafa picks, the text layer's characters and
// their places, kitty's compressed images; then xterm and kitty themselves
// on an X server.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend_harness.h"
#include "host/base/shared_library.h"
#include "host/frontends/terminal/kitty_image.h"
#include "host/frontends/terminal_frontend.h"

namespace {

using namespace frontend_test;
using namespace std::chrono_literals;

// Block elements (U+2580 to U+259F) in a pane's text: what symbols mode draws
// a picture with.
int blockCharacters(const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]),
             c = static_cast<unsigned char>(text[i + 2]);
        if (a == 0xE2 && b == 0x96 && c >= 0x80 && c <= 0x9F) ++count;  // UTF-8 E2 96 80 to E2 96 9F
    }
    return count;
}

// The widest line of a pane's text, in characters.
std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0, line = 0;
    for (unsigned char c : text) {
        if (c == '\n') line = 0;
        else if ((c & 0xC0) != 0x80) widest = std::max(widest, ++line);  // a character's first byte
    }
    return widest;
}

std::size_t linesWithText(const std::string& text) {
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find_first_not_of(' ') != std::string::npos;
    return count;
}

// The flags `stty -a` prints that raw key reading turns off, each as the
// word it stands as ("echo" on, "-echo" off).
std::vector<std::string> sttyWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class TerminalFrontendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed("tmux")) GTEST_SKIP() << "tmux is not installed";
        dir_ = freshDirectory("terminal");
        nextServer();
        // Two pictures full of edges, so that symbols show them, unlike each other.
        writePicture(dir_ / "A.BMP", 640, 400, 0, [](int x, int y) { return ((x / 16) ^ (y / 16)) & 1 ? 255 : 0; });
        writePicture(dir_ / "B.BMP", 640, 400, 2, [](int x, int y) { return (x + y) / 24 % 2 ? 200 : 30; });
    }
    void TearDown() override {
        if (socket_.empty()) return;
        endServer();
        fs::remove_all(dir_);
    }

    // Each tmux server of the test on a socket of its own (a short path: a
    // socket's name has little room), gone with the server.
    void nextServer() {
        static int servers = 0;
        socket_ = (fs::temp_directory_path() / ("pixvu-tmux-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(++servers)))
                      .string();
    }
    void endServer() {
        tmux("kill-server");
        fs::remove(socket_);
    }

    std::string tmux(const std::string& arguments) const {
        return output("LC_ALL=C.UTF-8 tmux -u -S " + shellQuoted(socket_) + " " + arguments + " 2>/dev/null");
    }

    // pixvu in a 120 x 40 pane; afterwards the pane says its exit code and
    // `stty -a` goes to a file. Its process id is in the file pid.
    void start(const std::string& arguments) { startPixvu("--display=terminal --terminal-mode=symbols " + arguments); }
    // The same with the options given and no others; `redirect` after
    // pixvu's arguments (as "> log.txt"). The pane's shell outlives a
    // Ctrl+C that the terminal turns into SIGINT for all of the pane.
    void startPixvu(const std::string& arguments, const std::string& redirect = "") {
        const std::string pixvu = "sh -c 'echo $$ > pid; exec " + std::string(PIXVU_BINARY) + " " + arguments + "'";
        const std::string script =
            "trap : INT; " + pixvu + " " + redirect + "; echo exit=$?; stty -a > stty.txt; sleep 600";
        tmux("-f /dev/null new-session -d -x 120 -y 40 -c " + shellQuoted(dir_.string()) + " " + shellQuoted(script));
    }

    // Whether pixvu's process is gone within `limit`.
    bool endsWithin(std::chrono::milliseconds limit) const {
        const pid_t pid = pixvuPid();
        return pid > 0 && eventually([&] { return ::kill(pid, 0) != 0; }, limit);
    }

    // For the next run: a tmux server of its own, the last one's gone.
    void freshServer() {
        endServer();
        nextServer();
        fs::remove(dir_ / "pid");
        fs::remove(dir_ / "stty.txt");
        fs::remove_all(dir_ / "shots");
    }

    std::string pane() const { return tmux("capture-pane -p"); }

    bool paneShows(const std::string& text) const {
        return eventually([&] { return pane().find(text) != std::string::npos; });
    }

    void keys(const std::string& names) const { tmux("send-keys " + names); }

    bool snapshotAppears(const std::string& name) const {
        return eventually([&] { return fs::exists(dir_ / "shots" / name); });
    }

    bool stillWaiting() const {
        std::this_thread::sleep_for(300ms);
        return pane().find("exit=") == std::string::npos;
    }

    pid_t pixvuPid() const {
        pid_t pid = 0;
        eventually([&] { return (std::ifstream(dir_ / "pid") >> pid) && pid > 0; });
        return pid;
    }

    // The modes raw key reading changes, as they are after the run.
    void expectModesPutBack() const {
        ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "stty.txt") && fs::file_size(dir_ / "stty.txt") > 0; }));
        std::vector<std::string> words = sttyWords(output("cat " + shellQuoted((dir_ / "stty.txt").string())));
        auto has = [&](const std::string& word) { return std::find(words.begin(), words.end(), word) != words.end(); };
        for (const std::string mode : {"echo", "icanon", "isig", "icrnl", "ixon"})
            EXPECT_TRUE(has(mode) && !has("-" + mode)) << mode << " is off after the run";
    }

    fs::path dir_;
    std::string socket_;
};

TEST_F(TerminalFrontendTest, ThePictureAppearsAKeyMovesOnAndTheBannerStandsAfterTheRun) {
    start("--snapshot=shots A.BMP B.BMP");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    std::string first;
    ASSERT_TRUE(eventually([&] { return blockCharacters(first = pane()) > 200; })) << first;
    EXPECT_EQ(first.find("BitMap"), std::string::npos) << "the transcript went over the picture";

    keys("space");
    ASSERT_TRUE(snapshotAppears("0002.png")) << pane();
    std::string second;
    EXPECT_TRUE(eventually([&] {
        second = pane();
        return blockCharacters(second) > 200 && second != first;
    })) << second;
    EXPECT_TRUE(stillWaiting());

    keys("Enter");
    ASSERT_TRUE(paneShows("exit=0")) << pane();
    std::string after = pane();
    EXPECT_NE(after.find("BitMap Viewer for PC-9821  \xEF\xBC\xB0\xEF\xBC\xA9\xEF\xBC\xB8\xEF\xBC\xB6\xEF\xBC\xB5 Version 1.60"),
              std::string::npos)
        << after;
    EXPECT_LT(blockCharacters(after), 10) << "the picture stayed without /S: " << after;
    expectModesPutBack();
}

// The README's first command, past its set-up and build, in a terminal: the
// samples of this build drawn one after another, the banner at the end.
TEST_F(TerminalFrontendTest, TheSamplesCommandShowsEverySampleInTheTerminal) {
    const fs::path build = fs::path(PIXVU_BINARY).parent_path();
    int samples = 0;
    for (const auto& entry : fs::directory_iterator(build / "samples")) samples += entry.path().extension() == ".BMP";
    ASSERT_GE(samples, 6) << "the samples target makes them";
    const std::string script = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(PIXVU_SOURCE_DIR) +
                               "/scripts/show-samples.sh " + shellQuoted(build.string()) +
                               " --terminal-mode=symbols --snapshot=shots; echo exit=$?; sleep 600";
    tmux("-f /dev/null new-session -d -x 120 -y 40 -c " + shellQuoted(dir_.string()) + " " + shellQuoted(script));
    std::set<std::string> shown;
    for (int i = 1; i <= samples; ++i) {
        char shot[16];
        std::snprintf(shot, sizeof shot, "%04d.png", i);
        ASSERT_TRUE(snapshotAppears(shot)) << pane();
        std::string now;
        // The small tile picture stands on a plain background: fewer symbols.
        EXPECT_TRUE(eventually([&] { return blockCharacters(now = pane()) > 40; })) << shot << now;
        shown.insert(now);
        keys("space");
    }
    EXPECT_GE(shown.size(), 3u) << "the pane did not move on from picture to picture";
    ASSERT_TRUE(paneShows("exit=0")) << pane();
    EXPECT_NE(pane().find("BitMap Viewer for PC-9821"), std::string::npos) << pane();
}

TEST_F(TerminalFrontendTest, AResizeDrawsThePictureAgainToTheNewSize) {
    start("A.BMP");
    ASSERT_TRUE(eventually([&] { return blockCharacters(pane()) > 200; })) << pane();
    EXPECT_EQ(widestLine(pane()), 120u);
    // 19 free rows hold a picture 60 wide: centred, it leaves 20 columns each side.
    tmux("resize-window -x 100 -y 20");
    std::string resized;
    EXPECT_TRUE(eventually([&] {
        resized = pane();
        std::size_t widest = widestLine(resized);
        return blockCharacters(resized) > 100 && widest > 70 && widest <= 80 && linesWithText(resized) <= 19;
    })) << resized;
    keys("q");
    EXPECT_TRUE(paneShows("exit=0")) << pane();
}

TEST_F(TerminalFrontendTest, WithSThePictureStaysInTheTerminal) {
    start("/S A.BMP");
    ASSERT_TRUE(eventually([&] { return blockCharacters(pane()) > 200; })) << pane();
    keys("space");
    ASSERT_TRUE(paneShows("exit=0")) << pane();
    EXPECT_GT(blockCharacters(pane()), 200) << pane();
    expectModesPutBack();
}

// Ctrl+C is the key 03h, which DOS breaks the key wait on at once (130);
// STOP is Ctrl+backslash, which the program acts on after the wait (1).
TEST_F(TerminalFrontendTest, CtrlCBreaksAtOnceAndCtrlBackslashIsStopAfterTheKeyWait) {
    start("--snapshot=shots A.BMP B.BMP");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    keys("C-c");
    EXPECT_TRUE(endsWithin(kAtOnce)) << pane();
    ASSERT_TRUE(paneShows("exit=130")) << pane();
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
    expectModesPutBack();

    freshServer();
    start("--snapshot=shots A.BMP B.BMP");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    keys(shellQuoted("C-\\"));
    EXPECT_TRUE(stillWaiting()) << pane();
    keys("x");
    ASSERT_TRUE(paneShows("exit=1")) << pane();
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
    expectModesPutBack();
}

// With no display on a terminal in its own (cooked) mode, Ctrl+C is SIGINT,
// and the same break.
TEST_F(TerminalFrontendTest, WithNoDisplayCtrlCOnTheTerminalBreaksTheKeyWait) {
    startPixvu("--display=none --snapshot=shots A.BMP B.BMP");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    std::this_thread::sleep_for(200ms);  // into the read of the key wait
    keys("C-c");
    EXPECT_TRUE(endsWithin(kAtOnce)) << pane();
    ASSERT_TRUE(paneShows("exit=130")) << pane();
    EXPECT_NE(pane().find("^C"), std::string::npos) << pane();
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
}

// The terminal is the controlling one, whatever standard input and output
// are: with the transcript in a file, and with the file names from a pipe
// (xargs gives the run /dev/null for input), --display=auto draws there and
// reads its keys there.
TEST_F(TerminalFrontendTest, AutoDrawsOnTheControllingTerminalWithOutputInAFileOrInputFromXargs) {
    const std::string pixvu = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(PIXVU_BINARY) + " --terminal-mode=symbols";
    for (const std::string& command : {pixvu + " A.BMP B.BMP > log.txt", "ls A.BMP B.BMP | xargs " + pixvu}) {
        SCOPED_TRACE(command);
        freshServer();
        fs::remove(dir_ / "log.txt");
        const std::string script = "trap : INT; " + command + "; echo exit=$?; sleep 600";
        tmux("-f /dev/null new-session -d -x 120 -y 40 -c " + shellQuoted(dir_.string()) + " " + shellQuoted(script));
        std::string first;
        ASSERT_TRUE(eventually([&] { return blockCharacters(first = pane()) > 200; })) << first;
        keys("space");
        std::string second;
        EXPECT_TRUE(eventually([&] { return blockCharacters(second = pane()) > 200 && second != first; })) << second;
        keys("space");
        ASSERT_TRUE(paneShows("exit=0")) << pane();
        const std::string banner = "BitMap Viewer for PC-9821";
        if (command.find("log.txt") != std::string::npos) {
            const std::string log = output("cat " + shellQuoted((dir_ / "log.txt").string()));
            EXPECT_NE(log.find(banner), std::string::npos) << "the transcript: " << log;
        } else {
            EXPECT_NE(pane().find(banner), std::string::npos) << pane();
        }
    }
}

// Each byte of a key's PC-98 code answers one key wait: a cursor key one,
// f·1 (ESC S) two, a lone Esc one.
TEST_F(TerminalFrontendTest, AKeyAnswersAsManyKeyWaitsAsItsCodeHasBytes) {
    start("--snapshot=shots A.BMP B.BMP A.BMP B.BMP A.BMP");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    keys("Up");
    ASSERT_TRUE(snapshotAppears("0002.png")) << pane();
    EXPECT_TRUE(stillWaiting());
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0003.png")) << "one arrow answered more than one key wait";
    keys("F1");
    ASSERT_TRUE(snapshotAppears("0004.png")) << pane();
    EXPECT_TRUE(stillWaiting());
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0005.png"));
    keys("Escape");
    ASSERT_TRUE(snapshotAppears("0005.png")) << pane();
    EXPECT_TRUE(stillWaiting());
    keys("x");
    EXPECT_TRUE(paneShows("exit=0")) << pane();
}

TEST_F(TerminalFrontendTest, ASignalThatEndsTheProcessPutsTheTerminalBackFirst) {
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        freshServer();
        start("--snapshot=shots A.BMP");
        ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
        pid_t pid = pixvuPid();
        ASSERT_GT(pid, 0);
        ::kill(pid, number);
        ASSERT_TRUE(paneShows("exit=" + std::to_string(128 + number))) << pane();
        expectModesPutBack();
    }
}

// Where `text` starts in the line of `pane` that holds it, in terminal
// columns (a Japanese character takes two, a block element one); -1 when
// no line holds it.
int columnOf(const std::string& pane, const std::string& text) {
    std::istringstream in(pane);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(text);
        if (at == std::string::npos) continue;
        int column = 0;
        for (std::size_t i = 0; i < at;) {
            const auto lead = static_cast<unsigned char>(line[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const bool narrow = lead < 0x80 || (lead == 0xE2 && static_cast<unsigned char>(line[i + 1]) == 0x96) ||
                                (lead == 0xEF && (static_cast<unsigned char>(line[i + 1]) == 0xBD ||
                                                  static_cast<unsigned char>(line[i + 1]) == 0xBE));
            column += narrow ? 1 : 2;
            i += length;
        }
        return column;
    }
    return -1;
}

// The panel in symbols mode as characters over the picture: each line there
// to read (and select), the panel where column 53 of 80 falls on the
// picture 120 columns wide, its colons under each other.
TEST_F(TerminalFrontendTest, TheInformationPanelIsTextOverThePicture) {
    start("/I A.BMP");
    const std::string heading = "\xE3\x83\x93\xE3\x83\x83\xE3\x83\x88\xE3\x83\x9E\xE3\x83\x83\xE3\x83\x97\xE6\x83\x85\xE5\xA0\xB1";  // ビットマップ情報
    ASSERT_TRUE(paneShows(heading)) << pane();
    const std::string shown = pane();
    EXPECT_GT(blockCharacters(shown), 200) << shown;
    EXPECT_EQ(columnOf(shown, heading), 53 * 120 / 80) << shown;
    const std::string name = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D";  // ファイル名
    EXPECT_EQ(columnOf(shown, name), 53 * 120 / 80) << shown;
    const int colon = columnOf(shown, ":A.BMP");
    EXPECT_EQ(colon, 53 * 120 / 80 + 12) << shown;
    for (const std::string value : {":640*400", ":256", ":8\xEF\xBE\x8B\xEF\xBE\x9E\xEF\xBD\xAF\xEF\xBE\x84"})  // :8ﾋﾞｯﾄ
        EXPECT_EQ(columnOf(shown, value), colon) << value << "\n" << shown;
    keys("q");
    EXPECT_TRUE(paneShows("exit=0")) << pane();
}

TEST_F(TerminalFrontendTest, TextPhaseOutputIsPlainText) {
    start("");  // no argument: banner and usage, never a picture
    ASSERT_TRUE(paneShows("exit=1")) << pane();
    std::string usage = pane();
    EXPECT_EQ(usage.rfind("BitMap Viewer for PC-9821", 0), 0u) << usage;
    EXPECT_GT(std::count(usage.begin(), usage.end(), '\n'), 3) << usage;
    EXPECT_EQ(blockCharacters(usage), 0);
    expectModesPutBack();

    freshServer();
    start("--far-memory=0 A.BMP");
    ASSERT_TRUE(paneShows("exit=1")) << pane();
    EXPECT_NE(pane().find("\xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA\xE3\x81\x8C\xE8\xB6\xB3\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93."),
              std::string::npos)  // メモリが足りません.
        << pane();
}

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

using namespace frontend_test;
using namespace std::chrono_literals;

// Real terminals on an X server of the test's own: xterm as a VT340 for
// sixels, kitty for its images. pixvu shows a picture of 256 greys in one;
// the terminal's window, taken with ImageMagick's import, is compared with
// the run's snapshot. Skipped where a tool is missing, or kitty does not
// start (it needs OpenGL, which an X server without a GPU may not offer).
class TerminalGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "import", "xdotool"})
            if (!installed(tool)) GTEST_SKIP() << tool << " is not installed";
        server_ = std::make_unique<XServer>();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        dir_ = freshDirectory("terminal-graphics");
        writeGreyPicture(dir_ / "G.BMP", 640, 400);
    }
    void TearDown() override {
        terminal_.reset();
        server_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string x(const std::string& command) const {
        return output("DISPLAY=" + server_->display() + " " + command + " 2>/dev/null");
    }

    // The terminal `program` with `args`, running pixvu in `mode` on the
    // picture until its key wait; false when it did not come so far.
    // With `stay`, the terminal stays open after pixvu has ended.
    bool start(const std::string& program, std::vector<std::string> args, const std::string& mode,
               std::map<std::string, std::optional<std::string>> environment = {}, bool stay = false) {
        std::string path = output("command -v " + program);
        path.erase(path.find_last_not_of('\n') + 1);
        const std::string pixvu =
            std::string(PIXVU_BINARY) + " --display=terminal --terminal-mode=" + mode + " --snapshot=shots G.BMP";
        args.insert(args.end(), {"sh", "-c", stay ? pixvu + "; sleep 600" : "exec " + pixvu});
        environment["DISPLAY"] = server_->display();
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        terminal_ = std::make_unique<Child>(args, dir_, environment, path);
        return eventually([&] { return fs::exists(dir_ / "shots" / "0001.png"); }, 10s);
    }

    std::string windowId(const std::string& windowClass) {
        std::string id;
        eventually([&] { return !(id = x("xdotool search --class " + windowClass + " | head -n 1")).empty(); }, 5s);
        id.erase(id.find_last_not_of('\n') + 1);
        return id;
    }

    // The terminal's window once two looks at it in a row agree (an image
    // may arrive in pieces); empty when there is no such window.
    Image window(const std::string& windowClass) {
        const std::string id = windowId(windowClass);
        if (id.empty()) return {};
        const fs::path file = dir_ / "window.png";
        Image last, now;
        eventually(
            [&] {
                x("import -window " + id + " " + shellQuoted(file.string()));
                now = readPng(file);
                const bool settled = now.width > 0 && now.rgb == last.rgb;
                last = now;
                std::this_thread::sleep_for(200ms);
                return settled;
            },
            5s);
        fs::copy_file(file, fs::path(::testing::TempDir()) / ("pixvu-" + windowClass + "-window.png"),
                      fs::copy_options::overwrite_existing);
        return now;
    }

    // The window once a picture stands in it: the snapshot is written as the
    // key wait starts, before the terminal has drawn (a slow build draws
    // well after).
    Image windowWithPicture(const std::string& windowClass) {
        Image shown;
        eventually([&] { return cropToContent(shown = window(windowClass)).width > 200; }, 15s);
        return shown;
    }

    // The picture as the terminal shows it against the snapshot: the same
    // shape, the same look at a small size, and its greys.
    void expectShownAsTheSnapshot(const Image& shown, int atLeastGreys) {
        const Image picture = cropToContent(shown);
        const Image snapshot = readPng(dir_ / "shots" / "0001.png");
        ASSERT_GT(picture.width, 200) << "no picture in the window";
        ASSERT_EQ(snapshot.width, 640);
        const double aspect = static_cast<double>(picture.width) / picture.height;
        EXPECT_NEAR(aspect, 1.6, 0.1) << picture.width << "x" << picture.height;
        const double difference = meanDifference(shrink(picture, 64, 40), shrink(snapshot, 64, 40));
        const int greys = greyLevels(picture);
        EXPECT_LT(difference, 8.0);
        EXPECT_GE(greys, atLeastGreys);
        std::printf("[ figures  ] window %dx%d, picture %dx%d, mean difference %.2f per channel at 64x40, %d grey levels\n",
                    shown.width, shown.height, picture.width, picture.height, difference, greys);
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<Child> terminal_;
    fs::path dir_;
};

// Sixels with a palette chosen from the whole picture: a VT340's registers
// take percentages, 101 levels of grey, of which the ramp shows most; a
// palette of the terminal's text colours showed 22.
TEST_F(TerminalGraphicsTest, XtermAsAVt340ShowsTheSixelPictureInItsGreys) {
    if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed";
    ASSERT_TRUE(start("xterm", {"-ti", "vt340", "-geometry", "100x32", "-bg", "#203060", "-fg", "white", "-e"}, "sixel"))
        << terminal_->standardError();
    expectShownAsTheSnapshot(windowWithPicture("xterm"), 60);
}

// A terminal that shrinks and grows again while the picture stands moves
// the screen with the cursor: left below the picture, it took the banner of
// the run's end to the middle of the window.
TEST_F(TerminalGraphicsTest, AfterAShrinkTheClosingBannerStandsOnTheTopRow) {
    if (!installed("xterm")) GTEST_SKIP() << "xterm is not installed";
    ASSERT_TRUE(start("xterm", {"-ti", "vt340", "-geometry", "100x40", "-bg", "#203060", "-fg", "white", "-e"}, "sixel",
                      {}, true))
        << terminal_->standardError();
    const std::string id = windowId("xterm");
    ASSERT_FALSE(id.empty());
    ASSERT_GT(cropToContent(windowWithPicture("xterm")).width, 200) << "no picture";
    x("xdotool windowsize --sync " + id + " 604 120");
    std::this_thread::sleep_for(300ms);
    x("xdotool windowsize --sync " + id + " 604 550");
    std::this_thread::sleep_for(300ms);
    x("xdotool windowfocus --sync " + id + " key space");
    Image shown;
    ASSERT_TRUE(eventually(
        [&] {
            shown = window("xterm");
            const Image content = cropToContent(shown);
            return content.width > 0 && content.width < shown.width && content.height < 60;  // text, no picture
        },
        5s))
        << "the picture stayed, or text stands below the top rows";
    const Image content = cropToContent(shown);
    auto background = [&](int y) {
        for (int x = 0; x < shown.width; ++x)
            if (!std::equal(shown.pixel(x, y), shown.pixel(x, y) + 3, shown.pixel(shown.width - 1, shown.height - 1)))
                return false;
        return true;
    };
    int top = 0;  // the first row of pixels with text
    while (top < shown.height && background(top)) ++top;
    EXPECT_LT(top, 8) << "the banner starts at pixel row " << top;
    std::printf("[ figures  ] after the shrink: text from pixel row %d, %d rows of pixels high\n", top, content.height);
}

TEST_F(TerminalGraphicsTest, KittyShowsTheCompressedPicture) {
    if (!installed("kitty")) GTEST_SKIP() << "kitty is not installed";
    const bool started = start("kitty",
                               {"-o", "remember_window_size=no", "-o", "initial_window_width=800", "-o",
                                "initial_window_height=520", "-o", "background=#203060"},
                               "kitty", {{"LIBGL_ALWAYS_SOFTWARE", "1"}});
    if (!started) GTEST_SKIP() << "kitty did not start on this X server: " << terminal_->standardError();
    expectShownAsTheSnapshot(windowWithPicture("kitty"), 150);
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
