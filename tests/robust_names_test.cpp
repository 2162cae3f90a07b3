// File names with spaces, UTF-8, control characters and escape sequences,
// through the built pixvu: a file that exists is opened and shown (the
// trace has its open, a snapshot its key wait), one that does not gets its
// message, and no control character but CR, LF and TAB reaches standard
// output raw, be it C0, DEL or a C1 control in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_writer.h"

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the binary in `cwd` with standard input empty and its output in
// files; killed after a minute, which counts as a failure.
Outcome runPixvu(const std::vector<std::string>& args, const fs::path& cwd) {
    const fs::path out = cwd / ".stdout", err = cwd / ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal: pixvu must not find the one the tests run from
        int in = ::open("/dev/null", O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::string program = PIXVU_BINARY;
        std::vector<std::string> copies = args;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.err = "killed after a minute";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readWhole(out);
    outcome.err = readWhole(err);
    return outcome;
}

// The first raw control character in a terminal's eyes: C0 but CR, LF and
// TAB, DEL, and U+0080..U+009F as UTF-8; or -1.
long firstRawControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7f) return static_cast<long>(i);
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return static_cast<long>(i);
    }
    return -1;
}

// A name as the trace quotes it: printable ASCII as is, other bytes \xNN.
std::string traceQuoted(const std::string& name) {
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string visible(const std::string& s) {
    std::ostringstream out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) out << c;
        else out << "\\x" << std::hex << (c >> 4) << (c & 15) << std::dec;
    }
    return out.str();
}

class RobustNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PIXVU_BINARY)) GTEST_SKIP() << "no pixvu binary at " << PIXVU_BINARY;
        fixture::BmpLayout bmp;
        bmp.width = 8;
        bmp.height = 8;
        bmp.clrUsed = 2;
        bmp.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        bmp.pixels.assign(64, 1);
        picture = fixture::buildBmp(bmp);
    }
    fixture::ScratchDir dir;
    std::vector<std::uint8_t> picture;
};

TEST_F(RobustNamesTest, OddNamesAreOpenedAndNeverReachTheTerminalRaw) {
    struct Case {
        const char* what;
        std::string name;
        std::string opened = name;   // the DOS name the program opens it by
        std::string missing = "no " + name;  // and the one it tries for the missing file
    };
    const Case cases[] = {
        {"spaces", "two  spaces .bmp"},
        {"UTF-8 Latin", "caf\xc3\xa9.bmp", "CAF~1.BMP"},  // no CP932 form: the short name
        {"UTF-8 Japanese", "\xe7\x94\xbb\xe5\x83\x8f.bmp", "\x89\xe6\x91\x9c.bmp", "no \x89\xe6\x91\x9c.bmp"},
        {"tab", "tab\there.bmp"},
        {"line feed", "line\nfeed.bmp"},
        {"carriage return", "over\rwrite.bmp"},
        {"bell and backspace", "bell\x07\x08.bmp"},
        {"CSI colour sequence", "\x1b[31mred\x1b[0m.bmp"},
        {"OSC window title", "\x1b]0;owned\x07.bmp"},
        {"cursor home and clear", "\x1b[H\x1b[2J.bmp"},
        {"DEL", "del\x7f.bmp"},
        {"C1 CSI in UTF-8", "c1\xc2\x9b" "31m.bmp", "C1~1.BMP"},
        {"lone C1 byte", "raw\x9b.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shots = fs::path(dir.path()) / "shots";
        fs::remove_all(shots);
        fixture::writeFile(dir.file(c.name), picture);
        const std::string missing = "no " + c.name;
        const Outcome run =
            runPixvu({"--display=none", "--snapshot=" + shots.string(), "--trace=trace.txt", c.name, missing},
                     dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const long raw = firstRawControl(run.out);
        EXPECT_EQ(raw, -1) << "raw control character in the transcript near: "
                           << visible(run.out.substr(raw < 8 ? 0 : raw - 8, 24));

        // Opened with success, then the missing one tried and failed.
        const std::string trace = readWhole(fs::path(dir.path()) / "trace.txt");
        std::istringstream lines(trace);
        std::string line;
        int opened = 0, refused = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("int 21 ax=3d00", 0) != 0) continue;
            const bool failedOpen = line.find("cf=1") != std::string::npos;
            if (line.find(traceQuoted(c.opened)) != std::string::npos && !failedOpen) ++opened;
            if (line.find(traceQuoted(c.missing)) != std::string::npos && failedOpen) ++refused;
        }
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(refused, 1);
        EXPECT_TRUE(fs::exists(shots / "0001.png")) << "no snapshot of the picture's key wait";
        EXPECT_NE(run.out.find("\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c"), std::string::npos)
            << "no message for the missing name";  // ファイルが
        fs::remove(dir.file(c.name));
    }
}

}  // namespace

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// UTF-8 names typed on Linux reach the program in Shift-JIS, so that the
// panel and the messages show them as typed; a name Shift-JIS cannot say
// shows by its short name, never as mojibake. Each panel row is a line.
TEST_F(RobustNamesTest, JapaneseNamesShowAsTyped) {
    const std::string photo = "\xe5\x86\x99\xe7\x9c\x9f.bmp";             // 写真.bmp
    const std::string smile = "\xf0\x9f\x98\x80.bmp";                     // 😀.bmp
    const std::string missing = "\xe5\xad\x98\xe5\x9c\xa8\xe3\x81\x97\xe3\x81\xaa\xe3\x81\x84.bmp";  // 存在しない.bmp
    const std::string longDirectory = std::string(60, 'd');
    fixture::writeFile(dir.file(photo), picture);
    fixture::writeFile(dir.file(smile), picture);
    fs::create_directory(dir.file(longDirectory));
    fixture::writeFile(dir.file(longDirectory + "/" + photo), picture);
    const fs::path shots = fs::path(dir.path()) / "shots";
    const Outcome run = runPixvu({"--display=none", "--snapshot=" + shots.string(), "/I", photo, smile, missing,
                                  longDirectory + "/" + photo},
                                 dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    const std::string nameLabel = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe5\x90\x8d  :";  // ファイル名  :
    const std::string sizeLine = "\xe3\x82\xb5\xe3\x82\xa4\xe3\x82\xba      :8*8";                 // サイズ      :8*8
    EXPECT_TRUE(hasLine(lines, nameLabel + photo)) << run.out;
    EXPECT_TRUE(hasLine(lines, nameLabel + "~1.BMP")) << run.out;
    // The long name wraps on the screen, yet its row and the next stay apart.
    EXPECT_TRUE(hasLine(lines, nameLabel + longDirectory + "/" + photo)) << run.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), sizeLine), 3) << run.out;
    // ファイルが見つかりません. - 存在しない.bmp
    EXPECT_TRUE(hasLine(lines, "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c\xe8\xa6\x8b\xe3\x81\xa4"
                               "\xe3\x81\x8b\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93. - " + missing))
        << run.out;
    EXPECT_EQ(run.out.find("\xef\xbf\xbd"), std::string::npos) << "a name shown as no character";
    EXPECT_TRUE(fs::exists(shots / "0001.png"));
    EXPECT_FALSE(fs::exists(dir.file("~1.BMP"))) << "nothing is renamed on the host";
}

}  // namespace
