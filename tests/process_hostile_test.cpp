// The built pixvu against what a hostile folder, a full disk or a signal
// can do: names planted to look like options, names full of control bytes,
// a snapshot folder swapped, linked or shared, writes that fail, signals at
// any moment, and too little memory.
#include <gtest/gtest.h>
#include <iconv.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pixvu_process.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;
using pixvu_test::Pixvu;
using pixvu_test::writeBmp;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool waitFor(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

// Text as code points, through glibc's converter: false when some bytes are
// no character of the encoding.
bool decode(const std::string& text, const char* encoding, std::u32string& out) {
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string wide(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    char* o = wide.data();
    std::size_t inLeft = text.size(), outLeft = wide.size();
    const bool whole = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    wide.resize(wide.size() - outLeft);
    out.assign(reinterpret_cast<const char32_t*>(wide.data()), wide.size() / 4);
    return whole;
}

// What could make a terminal do something: a control other than a line's
// own (LF, CR, TAB), a C1 control, a bidirectional override.
std::string firstHazard(const std::string& text, const char* encoding) {
    std::u32string chars;
    if (!decode(text, encoding, chars)) return "bytes that are no character";
    for (char32_t c : chars) {
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || (c >= 0x7F && c < 0xA0))
            return "control " + std::to_string(static_cast<unsigned>(c));
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return "bidirectional override";
    }
    return {};
}

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pixvu-hostile-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A shell script in the test's folder, with $P the pixvu under test, no
    // display and no controlling terminal; its exit code.
    int shell(const std::string& script) {
        std::ofstream(dir_ / "run.sh") << script << "\n";
        const std::string command = "cd '" + dir_.string() + "' && P='" PIXVU_BINARY
                                    "' setsid -w env -u DISPLAY -u WAYLAND_DISPLAY sh ./run.sh";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int codeWritten() { return std::stoi(readFile(dir_ / "code")); }

    fs::path dir_;
};

// The README's own `pixvu *.bmp` in a folder where a picture's name is an
// option: the run is refused in one line that says what to do, and nothing
// is written over; with `--` first the same glob is all names.
TEST_F(HostileTest, ANamePlantedAsAnOptionIsRefusedAndWritesOverNothing) {
    for (const char* planted : {"--trace=important.bmp", "--snapshot=important.bmp", "--font=important.bmp"}) {
        SCOPED_TRACE(planted);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeBmp(dir_ / "important.bmp");
        writeBmp(dir_ / planted);
        const std::string before = readFile(dir_ / "important.bmp");
        EXPECT_EQ(shell("printf xxx | \"$P\" --display=none *.bmp >out 2>err"), 2);
        const std::string err = readFile(dir_ / "err");
        EXPECT_EQ(lineCount(err), 1) << err;
        EXPECT_NE(err.find("pixvu -- *.bmp"), std::string::npos) << err;
        EXPECT_EQ(readFile(dir_ / "important.bmp"), before);
        EXPECT_EQ(shell("printf xxx | \"$P\" --display=none -- *.bmp >out 2>err"), 0) << readFile(dir_ / "err");
        EXPECT_EQ(readFile(dir_ / "important.bmp"), before);
        EXPECT_EQ(namesIn(dir_).size(), 5u);  // the two pictures, run.sh, out and err: nothing made
    }
}

// --trace makes a new file, or replaces one that holds a trace; a picture,
// a link to one, or a link to nowhere is left as it is.
TEST_F(HostileTest, TheTraceReplacesOnlyATrace) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "important.bmp");
    const std::string before = readFile(dir_ / "important.bmp");
    fs::create_symlink("important.bmp", dir_ / "link.trace");
    fs::create_symlink("nowhere", dir_ / "dangling.trace");
    std::ofstream(dir_ / "empty.trace");
    EXPECT_EQ(shell("for i in 1 2; do printf x | \"$P\" --display=none --trace=t.trace -- a.bmp >out 2>>err || exit 9; done;"
                    "printf x | \"$P\" --display=none --trace=empty.trace -- a.bmp >out 2>>err"),
              0)
        << readFile(dir_ / "err");
    const std::string trace = readFile(dir_ / "t.trace");
    EXPECT_NE(trace.find("int 21 ax=3d00"), std::string::npos);
    EXPECT_EQ(trace, readFile(dir_ / "empty.trace"));  // replaced, not added to
    for (const char* name : {"important.bmp", "link.trace", "dangling.trace"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell(std::string("printf x | \"$P\" --display=none --trace=") + name + " -- a.bmp >out 2>err"), 2);
        EXPECT_EQ(lineCount(readFile(dir_ / "err")), 1) << readFile(dir_ / "err");
    }
    EXPECT_EQ(readFile(dir_ / "important.bmp"), before);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// The snapshot folder is a folder: not a file, and not a link to one.
TEST_F(HostileTest, TheSnapshotFolderIsNeverAFileOrALink) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "important.bmp");
    const std::string before = readFile(dir_ / "important.bmp");
    fs::create_directory(dir_ / "real");
    fs::create_directory_symlink("real", dir_ / "linked");
    for (const char* folder : {"important.bmp", "linked", "linked/"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(shell(std::string("printf x | \"$P\" --display=none --snapshot=") + folder + " -- a.bmp >out 2>err"), 2);
        EXPECT_EQ(lineCount(readFile(dir_ / "err")), 1) << readFile(dir_ / "err");
    }
    EXPECT_EQ(readFile(dir_ / "important.bmp"), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "real"));
}

// Opened once: the folder moved away and a link put in its place after the
// first picture changes nothing; the rest of the run goes where it began.
TEST_F(HostileTest, AFolderSwappedDuringTheRunChangesNothing) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "b.bmp");
    fs::create_directory(dir_ / "elsewhere");
    Pixvu pixvu({"--display=none", "--snapshot=shots", "a.bmp", "b.bmp"}, dir_);
    ASSERT_TRUE(waitFor(dir_ / "shots" / "0001.png"));
    fs::rename(dir_ / "shots", dir_ / "shots.old");
    fs::create_directory_symlink("elsewhere", dir_ / "shots");
    pixvu.type("xx");
    EXPECT_EQ(pixvu.wait(), 0) << pixvu.stderr_;
    EXPECT_EQ(namesIn(dir_ / "shots.old"), (std::vector<std::string>{"0001.png", "0002.png", "exit.png"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// One run, one folder: a second run while the first writes there is
// refused; a later run leaves no picture of an earlier, longer one.
TEST_F(HostileTest, OneRunOneSnapshotFolder) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) writeBmp(dir_ / name);
    {
        Pixvu first({"--display=none", "--snapshot=shots", "a.bmp", "b.bmp"}, dir_);
        ASSERT_TRUE(waitFor(dir_ / "shots" / "0001.png"));
        EXPECT_EQ(shell("printf xx | \"$P\" --display=none --snapshot=shots -- c.bmp d.bmp >out 2>err"), 2);
        const std::string err = readFile(dir_ / "err");
        EXPECT_EQ(lineCount(err), 1) << err;
        EXPECT_NE(err.find("another pixvu run"), std::string::npos) << err;
        first.type("xx");
        EXPECT_EQ(first.wait(), 0) << first.stderr_;
    }
    EXPECT_EQ(namesIn(dir_ / "shots"), (std::vector<std::string>{"0001.png", "0002.png", "exit.png"}));

    EXPECT_EQ(shell("printf xxxxx | \"$P\" --display=none --snapshot=shots -- ?.bmp >out 2>err"), 0);
    EXPECT_EQ(namesIn(dir_ / "shots").size(), 6u);
    std::ofstream(dir_ / "shots" / "notes.txt") << "mine";
    EXPECT_EQ(shell("printf x | \"$P\" --display=none --snapshot=shots -- a.bmp >out 2>err"), 0);
    EXPECT_EQ(namesIn(dir_ / "shots"), (std::vector<std::string>{"0001.png", "exit.png", "notes.txt"}));

    // Somebody's own pictures under those names (no screen's size): the
    // folder is refused and nothing in it touched, the current one too.
    fs::create_directory(dir_ / "photos");
    for (const char* name : {"0001.png", "0007.png"}) writeBmp(dir_ / "photos" / name);
    const std::string photo = readFile(dir_ / "photos" / "0007.png");
    for (const char* script : {"printf x | \"$P\" --display=none --snapshot=photos -- a.bmp",
                               "cd photos && printf x | \"$P\" --display=none --snapshot=. -- ../a.bmp"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(shell(std::string("exec 2>err; ") + script + " >/dev/null"), 2);
        EXPECT_NE(readFile(dir_ / "err").find("0001.png"), std::string::npos) << readFile(dir_ / "err");
        EXPECT_EQ(namesIn(dir_ / "photos"), (std::vector<std::string>{"0001.png", "0007.png"}));
        EXPECT_EQ(readFile(dir_ / "photos" / "0007.png"), photo);
    }
}

// A trace or transcript that does not get there whole is named once and is
// no success; a reader that goes away is a pipe's usual end.
TEST_F(HostileTest, AWriteThatFailsIsNamedAndExits74) {
    for (int i = 0; i < 40; ++i) writeBmp(dir_ / ("P" + std::to_string(i) + ".BMP"));
    const std::string run = "yes | \"$P\" --display=none ";
    struct Case {
        std::string script;
        const char* named;
    };
    const Case cases[] = {
        {run + "--trace=/dev/full -- /I '*.BMP' >/dev/null 2>err", "/dev/full"},
        {run + "-- /I '*.BMP' >/dev/full 2>err", "standard output"},
        {run + "-- /I '*.BMP' >&- 2>err", "standard output"},
        // A disk that fills up: a file size limit in place of a small disk.
        {"trap '' XFSZ; ulimit -f 16; " + run + "--trace=t.trace -- /I '*.BMP' >/dev/null 2>err", "t.trace"},
        {"trap '' XFSZ; ulimit -f 4; " + run + "-- /I '*.BMP' >out 2>err", "standard output"},
        {"\"$P\" --help >/dev/full 2>err", "standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(shell(c.script), 74);
        const std::string err = readFile(dir_ / "err");
        EXPECT_EQ(lineCount(err), 1) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
    // A small tmpfs, where a mount namespace can be had.
    const std::string tmpfs = "command -v unshare >/dev/null || exit 99; mkdir -p small && unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs small || exit 99; " + run +
                              "--trace=small/t.trace -- /I \"*.BMP\" >/dev/null 2>err'";
    const int code = shell(tmpfs);
    if (code != 99) {
        EXPECT_EQ(code, 74);
        EXPECT_NE(readFile(dir_ / "err").find("small/t.trace"), std::string::npos) << readFile(dir_ / "err");
    }
    EXPECT_EQ(shell("{ " + run + "-- /I '*.BMP' 2>err; echo $? >code; } | head -c 10 >/dev/null"), 0);
    EXPECT_EQ(codeWritten(), 0);
    EXPECT_EQ(readFile(dir_ / "err"), "");
}

// Names full of escape sequences, C1 bytes and a right-to-left override
// reach stderr and the transcript (UTF-8 or Shift-JIS) defused.
TEST_F(HostileTest, NamesCarryNoControlsToAnyOutput) {
    const std::string osc52 = "\x1b]52;c;cHdu\x1b\\\x1b]0;pwned\x07";
    writeBmp(dir_ / ("--" + osc52 + "\xe2\x80\xae" "gnp.bmp"));
    writeBmp(dir_ / "a.bmp");
    EXPECT_EQ(shell("\"$P\" --display=none *.bmp >out 2>err"), 2);
    EXPECT_EQ(firstHazard(readFile(dir_ / "err"), "UTF-8"), "");

    const std::vector<std::string> names = {"X" + osc52 + ".BMP", "X\xc2\x9d" "0;pwned\xc2\x9c.BMP",
                                            "X\x9d" "0;pwned\x9c.BMP", "X\xe2\x80\xae" "PMB.BMP"};
    for (const char* encoding : {"utf-8", "shift-jis"}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(encoding + (" " + name));
            Pixvu pixvu({"--display=none", std::string("--encoding=") + encoding, "/I", "a.bmp", name}, dir_);
            pixvu.type("xx");
            EXPECT_EQ(pixvu.wait(), 0) << pixvu.stderr_;
            EXPECT_NE(pixvu.stdout_.find("X"), std::string::npos) << pixvu.stdout_;
            EXPECT_EQ(firstHazard(pixvu.stdout_, encoding == std::string("utf-8") ? "UTF-8" : "CP932"), "") << pixvu.stdout_;
            EXPECT_EQ(firstHazard(pixvu.stderr_, "UTF-8"), "") << pixvu.stderr_;
        }
    }
}

// SIGTERM, SIGHUP and SIGQUIT at random moments of a long run: 128 + the
// signal, exit.png, and a whole picture for every key wait answered (the
// trace lists each answered wait).
TEST_F(HostileTest, ASignalAtAnyMomentKeepsEveryAnsweredPicture) {
    writeBmp(dir_ / "A.BMP");
    for (int i = 0; i < 6000; ++i) fs::create_hard_link(dir_ / "A.BMP", dir_ / ("P" + std::to_string(i) + ".BMP"));
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> delay(20, 250);
    int interrupted = 0;
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGTERM, SIGHUP, SIGQUIT}) {
        const int ms = delay(random);
        SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(ms) + " ms");
        fs::remove_all(dir_ / "shots");
        Pixvu pixvu({"--display=none", "--snapshot=shots", "--trace=t.trace", "*.BMP"}, dir_);
        pixvu.type(std::string(6100, 'x'));  // more keys than waits; the input stays open
        ASSERT_TRUE(waitFor(dir_ / "shots" / "0001.png"));  // a signal before main() is nobody's to take
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        pixvu.signal(signal);
        const int code = pixvu.wait();
        if (code == 0) continue;  // all 6000 done before the signal: nothing to learn
        ++interrupted;
        EXPECT_EQ(code, 128 + signal) << pixvu.stderr_;
        EXPECT_EQ(pixvu.stderr_.find("in time"), std::string::npos) << "the watchdog ended it, not the run";
        const std::string trace = readFile(dir_ / "t.trace");
        int answered = 0;
        for (std::size_t at = 0; (at = trace.find("int 21 ax=08", at)) != std::string::npos; ++at) ++answered;
        EXPECT_GT(answered, 0);
        for (int i = 1; i <= answered; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.png", i);
            ASSERT_GT(readPng(dir_ / "shots" / name).width, 0) << name;
        }
        EXPECT_GT(readPng(dir_ / "shots" / "exit.png").width, 0);
        EXPECT_LE(namesIn(dir_ / "shots").size(), static_cast<std::size_t>(answered) + 2);  // and the wait cut short
    }
    EXPECT_GT(interrupted, 0);
}

// Too little memory is the internal error's 70 and one line, never an abort.
TEST_F(HostileTest, TooLittleMemoryIs70AndOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under ulimit -v";
#endif
    writeBmp(dir_ / "a.bmp");
    int seen70 = 0;
    for (int kib = 3000; kib <= 24000; kib += 700) {
        SCOPED_TRACE(kib);
        const int code = shell("ulimit -v " + std::to_string(kib) +
                               "; printf xx | \"$P\" --display=none --snapshot=shots -- a.bmp a.bmp >/dev/null 2>err");
        const std::string err = readFile(dir_ / "err");
        if (err.find("error while loading shared libraries") != std::string::npos) continue;  // the loader's, not ours
        EXPECT_TRUE(code == 0 || code == 70 || code == 74 || code == 2) << code << " " << err;
        if (code == 70) {
            ++seen70;
            // One line for it, the last (a snapshot it cost may be named before).
            const std::size_t at = err.find("pixvu: internal error");
            ASSERT_NE(at, std::string::npos) << err;
            EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << err;
            EXPECT_EQ(err.find('\n', at), err.size() - 1) << err;
        }
    }
    EXPECT_GT(seen70, 0);
}

// The terminal frontend through a real pseudo-terminal: what the viewer says
// reaches the person once the picture is gone, and SIGTERM at a key wait
// ends the run as its other ends do.
std::string onPseudoTerminal(const fs::path& dir, const std::vector<std::string>& args, int signal, int& code) {
    int master = -1;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::vector<std::string> copies = args;
        std::vector<char*> argv{const_cast<char*>(PIXVU_BINARY)};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(PIXVU_BINARY, argv.data());
        ::_exit(127);
    }
    std::string written;
    bool signalled = signal == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        if (!signalled && fs::exists(dir / "shots" / "0001.png")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            signalled = ::kill(pid, signal) == 0;
        }
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        written.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(master);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return written;
}

TEST_F(HostileTest, OnATerminalTheMessageIsSeenAndSigtermEndsTheRunWhole) {
    writeBmp(dir_ / "A.BMP");
    int code = 0;
    const std::string hostile = "NOPE\x1b]52;c;cHdu\x07\xc2\x9d" "0;pwned\xc2\x9c\xe2\x80\xae.BMP";
    std::string written =
        onPseudoTerminal(dir_, {"--display=terminal", "--terminal-mode=symbols", "NOPE.BMP", hostile}, 0, code);
    if (code == 2) GTEST_SKIP() << "no terminal frontend here: " << written;
    const std::size_t leave = written.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << written;
    const std::string after = written.substr(leave);
    EXPECT_NE(after.find("\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab"), std::string::npos) << after;  // ファイル
    EXPECT_NE(after.find("NOPE.BMP"), std::string::npos) << after;
    for (const char* raw : {"\x1b]52", "\x07", "\xc2\x9d", "\xe2\x80\xae"})
        EXPECT_EQ(written.find(raw), std::string::npos) << after;

    written = onPseudoTerminal(dir_, {"--display=terminal", "--terminal-mode=symbols", "--snapshot=shots", "A.BMP", "A.BMP"},
                               SIGTERM, code);
    EXPECT_EQ(code, 128 + SIGTERM) << written;
    EXPECT_EQ(written.find("in time"), std::string::npos) << "the watchdog ended it, not the run";
    EXPECT_GT(readPng(dir_ / "shots" / "exit.png").width, 0);
    EXPECT_NE(written.rfind("\x1b[?1049l"), std::string::npos) << "the terminal's own screen back";
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
}

// The window the same way, on a virtual X server of its own.
TEST_F(HostileTest, InAWindowSigtermEndsTheRunWhole) {
    if (std::system("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is not installed";
    writeBmp(dir_ / "A.BMP");
    const int code = shell(
        "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display 2>/dev/null & x=$!\n"
        "for i in $(seq 100); do [ -s display ] && break; sleep 0.1; done\n"
        // libdbus's state, which SDL opens and never frees, is no leak of ours.
        "export LSAN_OPTIONS=suppressions=" PIXVU_SOURCE_DIR "/tests/lsan_suppressions.txt:print_suppressions=0\n"
        "DISPLAY=:$(cat display) \"$P\" --display=window --snapshot=shots A.BMP A.BMP >out 2>err & p=$!\n"
        "for i in $(seq 600); do [ -e shots/0001.png ] && break; sleep 0.05; done\n"
        "sleep 0.3; kill -TERM $p; wait $p; echo $? >code; kill $x; wait $x\n"
        "[ -e shots/0001.png ] || exit 99");
    if (code == 99) GTEST_SKIP() << "no window here: " << readFile(dir_ / "err");
    EXPECT_EQ(codeWritten(), 128 + SIGTERM) << readFile(dir_ / "err");
    EXPECT_EQ(readFile(dir_ / "err").find("in time"), std::string::npos) << "the watchdog ended it, not the run";
    EXPECT_GT(readPng(dir_ / "shots" / "exit.png").width, 0);
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
}

}  // namespace
