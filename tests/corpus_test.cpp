// The public BMP corpus (bmpsuite: good, questionable and bad files) through
// the built pixvu: no file may crash it, hang it or wake a sanitizer, and
// every plain bottom-up picture whose reference decoding is confirmed must
// stand on the screen during the key wait exactly as that reference shows it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png_image.h"
#include "corpus_manifest.h"

namespace {

namespace fs = std::filesystem;

using namespace corpus;
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_LINES = 400;
constexpr auto RUN_LIMIT = std::chrono::seconds(60);

// One manifest row, by column name.
// Every BMP of the four folders, as a path relative to the corpus, sorted.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"g", "q", "b", "x"}) {
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(CORPUS / folder, error)) {
            if (e.is_regular_file() && e.path().extension() == ".bmp")
                files.push_back(std::string(folder) + "/" + e.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The files the viewer draws as any decoder would: 1, 4, 8 or 24 bits,
// uncompressed, bottom-up, an info header of 40 bytes or more, and a
// reference that the corpus author's own rendering confirms.
struct ReferenceCase {
    std::string path;
    long infoSize, width, height, bitCount;
};

// GoogleTest names the failing case by its parameter.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.path; }

std::vector<ReferenceCase> referenceCases() {
    std::vector<ReferenceCase> cases;
    for (const Row& row : readManifest()) {
        long bits = number(row, "bitcount");
        bool drawnDepth = bits == 1 || bits == 4 || bits == 8 || bits == 24;
        auto status = row.find("ref_status");
        bool confirmed = status != row.end() && status->second.rfind("confirmed", 0) == 0;
        if (drawnDepth && row.count("path") && number(row, "compression") == 0 && number(row, "height") > 0 &&
            number(row, "biSize") >= 40 && confirmed)
            cases.push_back({row.at("path"), number(row, "biSize"), number(row, "width"), number(row, "height"), bits});
    }
    return cases;
}

using Png = RgbImage;

std::string show(const std::array<int, 3>& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// One run of pixvu with standard input at its end, so every key wait goes on
// at once; killed when it outlives RUN_LIMIT.
struct RunResult {
    bool started = false, timedOut = false;
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out, err;
};

RunResult runPixvu(const std::vector<std::string>& args, const fs::path& cwd) {
    RunResult result;
    int out[2], err[2];
    if (::pipe(out) != 0) return result;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // Its own session and group: a kill reaches anything it started, and
        // pixvu finds no controlling terminal of the tests'.
        ::setsid();
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {devNull, out[0], out[1], err[0], err[1]}) ::close(fd);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<std::string> copies = args;
        std::string program = PIXVU_BINARY;
        std::vector<char*> argv{program.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    result.started = true;

    int fds[2] = {out[0], err[0]};
    std::string* into[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    while (fds[0] >= 0 || fds[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int ready = ::poll(p, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[i], buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    // Output closed early does not mean the process has ended: wait for it
    // within the same limit.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (result.timedOut || std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// A scratch folder per test, for the snapshots.
template <class Param>
class CorpusRun : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parametrised names hold '/': "Corpus/CorpusFileTest", "Runs.../g_pal8".
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("pixvu-corpus-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the viewer on one corpus file from the corpus folder, with the
    // snapshots going to the scratch folder; checks it ended cleanly.
    void runClean(const std::string& path) {
        RunResult r = runPixvu({"--display=none", "--snapshot=" + dir_.string(), path}, CORPUS);
        ASSERT_TRUE(r.started) << "could not start " << PIXVU_BINARY;
        ASSERT_FALSE(r.timedOut) << path << ": still running after " << RUN_LIMIT.count() << " s";
        ASSERT_EQ(r.signal, 0) << path << ": ended by signal " << r.signal << "\n" << r.err;
        EXPECT_EQ(r.exitCode, 0) << path << "\n" << r.err;
        EXPECT_EQ(r.err, "") << path;
    }

    fs::path dir_;
};

using CorpusFileTest = CorpusRun<std::string>;
using CorpusPictureTest = CorpusRun<ReferenceCase>;

TEST(CorpusManifestTest, ListsEveryFileOnDiskAndNamesReferenceCases) {
    if (const std::string why = corpusMissing(); !why.empty()) GTEST_SKIP() << why;
    std::set<std::string> listed;
    for (const Row& row : readManifest())
        if (row.count("path")) listed.insert(row.at("path"));
    const std::vector<std::string> files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "no BMP under " << CORPUS;
    EXPECT_EQ(listed, std::set<std::string>(files.begin(), files.end()));

    const std::vector<ReferenceCase> cases = referenceCases();
    EXPECT_FALSE(cases.empty());
    for (const ReferenceCase& c : cases) {
        const std::string png = c.path.substr(0, c.path.size() - 4) + ".png";
        EXPECT_TRUE(fs::exists(CORPUS / "ref" / png)) << png;
    }
}

TEST_P(CorpusFileTest, RunsWithoutCrashHangOrSanitizerReport) {
    const std::string& path = GetParam();
    ASSERT_NO_FATAL_FAILURE(runClean(path));
    // Every file meets one key wait: after its picture, or after the
    // message of a missing signature.
    for (const char* shot : {"0001.png", "exit.png"}) {
        Png png = readPng(dir_ / shot);
        EXPECT_EQ(png.width, SCREEN_WIDTH) << path << ": " << shot;
        EXPECT_EQ(png.height, SCREEN_LINES) << path << ": " << shot;
    }
    EXPECT_FALSE(fs::exists(dir_ / "0002.png")) << path;
}

// Without the corpus these have no cases; CorpusManifestTest says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFileTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusPictureTest);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFileTest, ::testing::ValuesIn(corpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return caseName(info.param); });

// Colour-table entry 0 as the file holds it (blue, green, red), as RGB.
std::array<int, 3> firstTableEntry(const fs::path& file, long infoSize) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(14 + infoSize);
    unsigned char bgr[3] = {};
    in.read(reinterpret_cast<char*>(bgr), 3);
    if (!in) return {-1, -1, -1};
    return {bgr[2], bgr[1], bgr[0]};
}

TEST_P(CorpusPictureTest, ShowsTheReferenceDuringTheKeyWait) {
    const ReferenceCase& c = GetParam();
    const Png reference = readPng(CORPUS / "ref" / (c.path.substr(0, c.path.size() - 4) + ".png"));
    ASSERT_EQ(reference.width, c.width) << c.path;
    ASSERT_EQ(reference.height, c.height) << c.path;

    ASSERT_NO_FATAL_FAILURE(runClean(c.path));
    const Png screen = readPng(dir_ / "0001.png");
    ASSERT_EQ(screen.width, SCREEN_WIDTH) << c.path;
    ASSERT_EQ(screen.height, SCREEN_LINES) << c.path;

    const bool grey = c.bitCount == 24;
    const std::array<int, 3> background = grey ? std::array<int, 3>{0, 0, 0} : firstTableEntry(CORPUS / c.path, c.infoSize);
    // The bottom row is drawn on the lowest line the picture reaches, so a
    // picture taller than the screen shows its bottom rows.
    const int shown = static_cast<int>(std::min<long>(c.height, SCREEN_LINES));
    const int firstRow = static_cast<int>(c.height) - shown;
    const int columns = static_cast<int>(std::min<long>(c.width, SCREEN_WIDTH));

    int differing = 0;
    std::string first;
    for (int y = 0; y < SCREEN_LINES; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            std::array<int, 3> expected = background;
            if (x < columns && y < shown) {
                expected = reference.at(x, firstRow + y);
                if (grey) {
                    int v = (expected[0] + expected[1] + expected[2]) / 3;
                    expected = {v, v, v};
                }
            }
            const std::array<int, 3> actual = screen.at(x, y);
            if (actual == expected) continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + show(expected) +
                        ", actual " + show(actual);
        }
    }
    EXPECT_EQ(differing, 0) << c.path << ": first differing pixel " << first;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPictureTest, ::testing::ValuesIn(referenceCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return caseName(info.param.path); });

}  // namespace
