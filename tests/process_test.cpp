// The built pixvu as a process: host options and their errors, exit codes,
// the transcript on standard output, snapshot files, the trace file, and
// SIGINT as Ctrl+C.
#include <array>
#include <gtest/gtest.h>
#include <iconv.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

using Png = RgbImage;

std::optional<std::string> convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size(), outLeft = out.size();
    char* o = out.data();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("pixvu-process-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Result {
        int code;
        std::string out, err;
    };
    Result run(const std::vector<std::string>& args, const std::string& input = "") {
        Pixvu pixvu(args, dir_);
        EXPECT_TRUE(pixvu.started());
        if (!input.empty()) pixvu.type(input);
        int code = pixvu.wait();
        return {code, pixvu.stdout_, pixvu.stderr_};
    }
    fs::path dir_;
};

TEST_F(ProcessTest, HostOptionsAnswerAndFailWithoutStartingTheViewer) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;  // expected in stdout, nullptr: stdout empty
    };
    const Case cases[] = {
        {{"--help"}, 0, "--snapshot=DIR"},
        {{"--display=none", "--version"}, 0, "pixvu "},
        {{"--bogus", "A.BMP"}, 2, nullptr},
        {{"--snapshot=shots", "--display=window", "A.BMP"}, 2, nullptr},
        {{"--snapshot=shots", "--display=terminal", "A.BMP"}, 2, nullptr},
        {{"--snapshot=shots", "--far-memory=lots"}, 2, nullptr},
        {{"--snapshot=shots", "--boot-mode=0C"}, 2, nullptr},
        {{"--snapshot=shots", "--trace=no/such/dir/t.txt"}, 2, nullptr},
        {{"--snapshot=shots", "--font=short.rom", "A.BMP"}, 2, nullptr},
        {{"--snapshot=shots", "--font=no-such.rom", "A.BMP"}, 2, nullptr},
        {{"--snapshot=shots", "--font", "A.BMP"}, 2, nullptr},
    };
    std::ofstream(dir_ / "short.rom") << "too short for any font";
    for (const Case& c : cases) {
        Result r = run(c.args);
        std::string what = c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.code, c.code) << what;
        if (c.out) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
            EXPECT_EQ(r.err, "") << what;
        } else {
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(lines(r.err).size(), 1u) << what << ": " << r.err;
            EXPECT_EQ(r.err.rfind("pixvu: ", 0), 0u) << what << ": " << r.err;
        }
        EXPECT_FALSE(fs::exists(dir_ / "shots" / "exit.png")) << what;
    }
    std::ofstream(dir_ / "taken") << "a file";
    Result r = run({"--snapshot=taken", "A.BMP"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST_F(ProcessTest, TranscriptIsUtf8OrTheExactShiftJisBytes) {
    Result utf8 = run({"--trace=run.trace"});  // no viewer argument: banner and usage
    EXPECT_EQ(utf8.code, 1);
    ASSERT_FALSE(utf8.out.empty());
    EXPECT_TRUE(convert(utf8.out, "UTF-32LE", "UTF-8")) << "not UTF-8";
    for (unsigned char c : utf8.out) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r' || c == '\t') << int(c);

    Result sjis = run({"--encoding=shift-jis"});
    EXPECT_EQ(sjis.code, 1);
    EXPECT_NE(sjis.out, utf8.out);
    EXPECT_EQ(convert(sjis.out, "UTF-8", "CP932"), utf8.out);

    std::ifstream in(dir_ / "run.trace");
    std::stringstream trace;
    trace << in.rdbuf();
    std::vector<std::string> traced = lines(trace.str());
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced.back().rfind("int 21 ax=4c01", 0), 0u) << traced.back();
    EXPECT_NE(trace.str().find("int 21 ax=4000 bx=0001"), std::string::npos);
}

TEST_F(ProcessTest, SnapshotsAtTheKeyWaitAndAtTheEnd) {
    writeBmp(dir_ / "pic.bmp");
    Result r = run({"--display=none", "--snapshot=shots", "--trace=t", "pic.bmp"});  // no input: goes on at once
    EXPECT_EQ(r.code, 0) << r.err;
    Png wait = readPng(dir_ / "shots" / "0001.png");
    ASSERT_EQ(wait.width, 640);
    ASSERT_EQ(wait.height, 400);
    EXPECT_EQ(wait.at(0, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(wait.at(1, 0), (std::array<int, 3>{200, 100, 50}));
    EXPECT_EQ(wait.at(15, 15), (std::array<int, 3>{200, 100, 50}));
    EXPECT_EQ(wait.at(16, 0), (std::array<int, 3>{0, 0, 0}));
    Png end = readPng(dir_ / "shots" / "exit.png");
    EXPECT_EQ(end.width, 640);
    EXPECT_EQ(end.height, 400);
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
}

// A snapshot that cannot be written (a folder stands in its name's place) is
// named on stderr and makes the run's code 74, unless the viewer's own code
// says more.
TEST_F(ProcessTest, ASnapshotNotWrittenIsNamedAndExits74) {
    writeBmp(dir_ / "a.bmp");
    fs::create_directories(dir_ / "shots" / "0001.png");
    Result r = run({"--display=none", "--snapshot=shots", "a.bmp"});
    EXPECT_EQ(r.code, 74);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("shots/0001.png"), std::string::npos) << r.err;
    EXPECT_EQ(readPng(dir_ / "shots" / "exit.png").width, 640);

    fs::create_directories(dir_ / "usage" / "exit.png");
    r = run({"--display=none", "--snapshot=usage"});  // no file: the viewer's usage, code 1
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("usage/exit.png"), std::string::npos) << r.err;
}

// --font=FILE draws the text screen with the user's ROM: here every glyph
// all set, where Unifont's 'B' has a blank top row.
TEST_F(ProcessTest, TheTextScreenInTheUsersFont) {
    std::ofstream(dir_ / "FONT.ROM", std::ios::binary) << std::string(288768, '\xFF');
    Result own = run({"--display=none", "--snapshot=own", "--font=FONT.ROM"});
    Result built = run({"--display=none", "--snapshot=built"});
    EXPECT_EQ(own.code, 1) << own.err;
    EXPECT_EQ(own.err, "");
    Png ownScreen = readPng(dir_ / "own" / "exit.png"), builtScreen = readPng(dir_ / "built" / "exit.png");
    ASSERT_EQ(ownScreen.width, 640);
    ASSERT_EQ(builtScreen.width, 640);
    EXPECT_EQ(ownScreen.at(0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(builtScreen.at(0, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ProcessTest, EachKeyWaitReadsOneByteOfInput) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "b.bmp");
    Result r = run({"--snapshot=shots", "a.bmp", "b.bmp"}, "xy");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "0001.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "0002.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));

    fs::remove_all(dir_ / "shots");
    r = run({"--snapshot=shots", "/K", "a.bmp", "b.bmp"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0001.png"));
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
}

// No window and no terminal: the first key wait says so on standard error,
// in one line that names --snapshot, unless snapshots are kept or there is
// no key wait; the transcript stays on standard output.
TEST_F(ProcessTest, WithNobodyToSeeTheScreensOneLineSaysSo) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "b.bmp");
    Result r = run({"a.bmp", "b.bmp"});
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("--snapshot"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("BitMap Viewer"), std::string::npos) << r.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/K", "a.bmp"}, {"--snapshot=shots", "a.bmp"}, {"--display=none", "a.bmp"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "") << args[0];
    }
}

// SIGINT is Ctrl+C: DOS breaks the key wait at once, echoes it, and the
// run ends with 130 through its usual end (the last snapshot).
TEST_F(ProcessTest, SigintDuringAKeyWaitIsCtrlCAndBreaksAt130) {
    writeBmp(dir_ / "a.bmp");
    writeBmp(dir_ / "b.bmp");
    Pixvu pixvu({"--snapshot=shots", "a.bmp", "b.bmp"}, dir_);
    ASSERT_TRUE(pixvu.started());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir_ / "shots" / "0001.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(dir_ / "shots" / "0001.png"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the read of the key wait
    pixvu.signal(SIGINT);
    EXPECT_EQ(pixvu.wait(), 130) << pixvu.stderr_;
    EXPECT_NE(pixvu.stdout_.find("^C\n"), std::string::npos) << pixvu.stdout_;
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "exit.png"));
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));  // the second picture never came
}

}  // namespace
