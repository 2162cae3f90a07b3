#pragma once
// For the tests that drive the built pixvu through a real display or a real
// terminal: a child process with its own environment, the output of a tool,
// waiting for a file, PNG snapshots, test pictures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bmp_writer.h"
#include "png_image.h"

namespace frontend_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether a program is on PATH.
inline bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// How soon a run must end that ends "at once" (a break): half a second, or
// more under the sanitizers, whose leak check at the exit alone can take that,
// and under an emulator (a cross build's tests), many times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PIXVU_TESTS_EMULATED)
inline constexpr std::chrono::milliseconds kAtOnce{3000};
#else
inline constexpr std::chrono::milliseconds kAtOnce{500};
#endif

// Polls until `done` holds or the time is up; whether it held.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A shell command's standard output (standard error stays the test's).
inline std::string output(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// In a forked child: becomes `program` with `args`, or ends with 127.
[[noreturn]] inline void execProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::string name = program;
    std::vector<char*> argv = {name.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(name.c_str(), argv.data());
    ::_exit(127);
}

// The built pixvu in `cwd`, its standard input from /dev/null and its output
// in files there; `environment` entries set (a value) or unset (nullopt) for
// the child alone.
class Child {
public:
    Child(const std::vector<std::string>& args, const fs::path& cwd,
          const std::map<std::string, std::optional<std::string>>& environment,
          const std::string& executable = PIXVU_BINARY)
        : out_(cwd / "stdout.txt"), err_(cwd / "stderr.txt") {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::setsid();  // no controlling terminal: pixvu must not find the one the tests run from
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const auto& [name, value] : environment) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        execProgram(executable, args);
    }
    ~Child() {
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    bool running() {
        if (code_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    // The exit code, -1 for a death by signal, nullopt when it still runs after the limit.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        eventually([&] { return !running(); }, limit);
        return code_;
    }

    std::string standardError() const { return read(err_); }
    std::string standardOutput() const { return read(out_); }

private:
    static std::string read(const fs::path& file) { return output("cat " + shellQuoted(file.string())); }

    pid_t pid_ = -1;
    std::optional<int> code_;
    fs::path out_, err_;
};

using Image = RgbImage;

// Where `shown` differs from `expected` scaled by a whole factor, or "" when
// it is equal: the first pixel that differs, with both colours.
inline std::string differenceFromScaled(const Image& shown, const Image& expected, int factor) {
    if (shown.width != expected.width * factor || shown.height != expected.height * factor)
        return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", expected " +
               std::to_string(expected.width * factor) + "x" + std::to_string(expected.height * factor);
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const std::uint8_t* s = shown.pixel(x, y);
            const std::uint8_t* e = expected.pixel(x / factor, y / factor);
            if (s[0] != e[0] || s[1] != e[1] || s[2] != e[2]) {
                char where[160];
                std::snprintf(where, sizeof where, "pixel (%d, %d) is (%d, %d, %d), expected (%d, %d, %d)", x, y, s[0],
                              s[1], s[2], e[0], e[1], e[2]);
                return where;
            }
        }
    }
    return "";
}

// An 8-bit picture: colour index from the pattern, the palette a ramp with
// the given hue, so that every picture looks different.
inline void writePicture(const fs::path& file, int width, int height, int hue,
                         const std::function<int(int, int)>& pattern) {
    fixture::BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = 8;
    for (int i = 0; i < 256; ++i) {
        auto level = static_cast<std::uint8_t>(i);
        bmp.palette.push_back({static_cast<std::uint8_t>(hue == 2 ? level : 255 - level),
                               static_cast<std::uint8_t>(hue == 1 ? level : i / 2),
                               static_cast<std::uint8_t>(hue == 0 ? level : 255 - i / 2), 0});
    }
    bmp.clrUsed = 256;
    bmp.pixels = fixture::pixels8(width, height, pattern);
    fixture::writeBmp(file.string(), bmp);
}

// An X server of the test's own (Xvfb), gone with it; display() is empty when
// it did not start.
class XServer {
public:
    XServer() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test, however it ends
            ::close(ready[0]);
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            std::string fd = std::to_string(ready[1]);
            // -displayfd: the server takes the first free display number and writes it here.
            // -noreset: without it the server resets whenever its last client leaves, and a
            // client that connects meanwhile (a window manager, a pixvu) is refused.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string number;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The box of `image` whose pixels differ from its bottom-right one (a
// terminal's background: the row below a picture is kept free), empty when
// every pixel is the same.
inline Image cropToContent(const Image& image) {
    Image out;
    if (image.width == 0 || image.height == 0) return out;
    const std::uint8_t* background = image.pixel(image.width - 1, image.height - 1);
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            if (p[0] == background[0] && p[1] == background[1] && p[2] == background[2]) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return out;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) out.rgb.insert(out.rgb.end(), image.pixel(x, y), image.pixel(x, y) + 3);
    return out;
}

// `image` shrunk to width x height, each pixel the mean of its box.
inline Image shrink(const Image& image, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int x0 = x * image.width / width, x1 = std::max(x0 + 1, (x + 1) * image.width / width);
            const int y0 = y * image.height / height, y1 = std::max(y0 + 1, (y + 1) * image.height / height);
            long sum[3] = {0, 0, 0}, count = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++count)
                    for (int c = 0; c < 3; ++c) sum[c] += image.pixel(sx, sy)[c];
            for (int c = 0; c < 3; ++c) out.rgb.push_back(static_cast<std::uint8_t>(count ? sum[c] / count : 0));
        }
    return out;
}

// The mean absolute difference of two pictures of one size, per channel (0-255).
inline double meanDifference(const Image& a, const Image& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    return sum / static_cast<double>(a.rgb.size());
}

// How many grey levels (red = green = blue) a picture shows.
inline int greyLevels(const Image& image) {
    std::set<int> levels;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] == image.rgb[i + 1] && image.rgb[i] == image.rgb[i + 2]) levels.insert(image.rgb[i]);
    return static_cast<int>(levels.size());
}

// A picture of 256 greys: a ramp from left to right, darker bands across it.
inline void writeGreyPicture(const fs::path& file, int width, int height) {
    fixture::BmpLayout bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bitCount = 8;
    for (int i = 0; i < 256; ++i) {
        auto level = static_cast<std::uint8_t>(i);
        bmp.palette.push_back({level, level, level, 0});
    }
    bmp.clrUsed = 256;
    bmp.pixels = fixture::pixels8(width, height, [&](int x, int y) {
        const int ramp = x * 256 / width;
        return y / (height / 4) % 2 ? ramp : 255 - ramp;
    });
    fixture::writeBmp(file.string(), bmp);
}

// A folder of the test's own under the system's temporary directory.
inline fs::path freshDirectory(const std::string& label) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() /
                   ("pixvu-" + label + "-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace frontend_test
