// The terminal for real, in a tmux pane of the test's own (symbols mode):
// the picture, keys, STOP, the text phase, what stays after the run, and the
// terminal's modes put back on every way out, Ctrl+Z and fg in a shell.
// Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal_harness.h"

namespace {

using namespace frontend_test;
using namespace terminal_test;
using namespace std::chrono_literals;

// A thread of process `pid` by its name (its comm); 0 where none is.
pid_t threadNamed(pid_t pid, const std::string& name) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return 0;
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
            "trap : INT; " + pixvu + " " + redirect + "; echo exit=$? > exit.txt; cat exit.txt; sleep 0.2; stty -a > stty.txt; sleep 600";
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
        fs::remove(dir_ / "exit.txt");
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

// Whatever ends the process, the terminal is put back: raw mode off, the
// alternate screen left, the cursor shown. TERM and HUP end the run through
// its normal way out; the others are caught and raised again, a crash in
// libchafa's thread pool included; KILL, which nothing catches, the guard
// process outlives.
TEST_F(TerminalFrontendTest, ASignalThatEndsTheProcessPutsTheTerminalBackFirst) {
    struct Case {
        int number;
        bool inChafasThread = false;
    };
    const Case cases[] = {{SIGTERM}, {SIGHUP},  {SIGUSR1}, {SIGUSR2}, {SIGALRM},       {SIGXCPU},
                          {SIGVTALRM}, {SIGABRT}, {SIGSEGV}, {SIGSEGV, true}, {SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.number) << (c.inChafasThread ? " in libchafa's thread" : ""));
        freshServer();
        start("--snapshot=shots A.BMP");
        ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
        ASSERT_TRUE(eventually([&] { return blockCharacters(pane()) > 200; })) << pane();
        pid_t pid = pixvuPid();
        ASSERT_GT(pid, 0);
        if (c.inChafasThread) {
            const pid_t pool = threadNamed(pid, "pool");
            if (pool <= 0) {
                ADD_FAILURE() << "no thread of libchafa's pool";
                continue;
            }
            ::syscall(SYS_tgkill, pid, pool, c.number);
        } else {
            ::kill(pid, c.number);
        }
        // After SIGKILL the shell may write before the guard has left the
        // alternate screen, which takes its lines along: the file keeps them.
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own handler takes a crash, reports it and ends the
        // process its way; the guard puts the terminal back.
        const bool anyEnd = c.number == SIGSEGV;
#else
        const bool anyEnd = false;
#endif
        const std::string expected = "exit=" + std::to_string(128 + c.number) + "\n";
        std::string got;
        ASSERT_TRUE(eventually([&] {
            got = output("cat " + shellQuoted((dir_ / "exit.txt").string()) + " 2>/dev/null");
            return got == expected || (anyEnd && got.rfind("exit=", 0) == 0 && got != "exit=0\n");
        })) << got << pane();
        expectModesPutBack();
        EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n") << "the alternate screen, the cursor";
    }
}

// Ctrl+Z in a shell: the terminal as the shell had it while pixvu is
// stopped; fg: the picture drawn again and keys raw again (one key answers
// the key wait, without Enter).
TEST_F(TerminalFrontendTest, CtrlZStopsWithTheTerminalPutBackAndFgGoesOn) {
    tmux("-f /dev/null new-session -d -x 120 -y 40 -c " + shellQuoted(dir_.string()) +
         " 'env -u DISPLAY -u WAYLAND_DISPLAY PS1=\"$ \" bash --norc --noprofile -i'");
    ASSERT_TRUE(paneShows("$")) << pane();
    keys(shellQuoted(std::string(PIXVU_BINARY) + " --display=terminal --terminal-mode=symbols --snapshot=shots A.BMP B.BMP") +
         " Enter");
    ASSERT_TRUE(snapshotAppears("0001.png")) << pane();
    ASSERT_TRUE(eventually([&] { return blockCharacters(pane()) > 200; })) << pane();
    keys("C-z");
    ASSERT_TRUE(paneShows("Stopped")) << pane();
    EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    keys("'stty -a > stty.txt' Enter");
    expectModesPutBack();

    keys("fg Enter");
    EXPECT_TRUE(eventually([&] { return blockCharacters(pane()) > 200; })) << pane();
    EXPECT_EQ(tmux("display -p '#{alternate_on} #{cursor_flag}'"), "1 0\n");
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
    keys("space");
    EXPECT_TRUE(snapshotAppears("0002.png")) << "a key without Enter, read raw: " << pane();
    keys("space");
    ASSERT_TRUE(paneShows("BitMap Viewer for PC-9821")) << pane();
    // Keys typed before the shell has its terminal back would go to pixvu's
    // reader (an emulated arm64 run ends slowly): the prompt comes first.
    ASSERT_TRUE(eventually([&] {
        const std::string shown = pane();
        const std::size_t end = shown.find_last_not_of(" \n");
        if (end == std::string::npos) return false;
        const std::size_t lastLine = shown.rfind('\n', end) + 1;  // 0 when it is the only line
        return shown.substr(lastLine, end + 1 - lastLine) == "$";
    })) << pane();
    keys("'echo exit=$?' Enter");
    EXPECT_TRUE(paneShows("exit=0")) << pane();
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

}  // namespace
