#pragma once
// The built pixvu as a process, for the tests that run it: its standard
// streams on pipes, no display server and no controlling terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pixvu_test {

namespace fs = std::filesystem;

// One run of the binary with pipes on its standard streams.
class Pixvu {
public:
    Pixvu(const std::vector<std::string>& args, const fs::path& cwd) {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();  // no controlling terminal: pixvu must not find the one the tests run from
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            // No display server and no terminal: a window or terminal cannot start.
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> argv;
            std::string program = PIXVU_BINARY;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Pixvu() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, out_, err_})
            if (fd >= 0) ::close(fd);
    }

    bool started() const { return pid_ > 0; }
    void type(const std::string& bytes) { EXPECT_EQ(::write(input_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void endInput() {
        ::close(input_);
        input_ = -1;
    }
    void signal(int number) { ::kill(pid_, number); }
    bool running() {
        if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return !reaped_;
    }

    // Reads both streams to their end and returns the exit code (-1: killed or hung).
    int wait() {
        if (input_ >= 0) endInput();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (out_ >= 0 || err_ >= 0) {
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
            drain(fds[0], out_, stdout_);
            drain(fds[1], err_, stderr_);
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                break;
            }
        }
        if (!reaped_) ::waitpid(pid_, &status_, 0);
        reaped_ = true;
        code_ = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        return *code_;
    }

    std::string stdout_, stderr_;

private:
    static void drain(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int input_ = -1, out_ = -1, err_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    std::optional<int> code_;
};

// An 8-bit BMP of 16 x 16 pixels: palette 0 black, 1 = (200, 100, 50),
// 2 = pure blue; all pixels 1 but the top-left one, which is 2.
inline void writeBmp(const fs::path& file) {
    const int w = 16, h = 16, colours = 256;
    const std::uint32_t pixelOffset = 14 + 40 + colours * 4;
    const std::uint32_t size = pixelOffset + w * h;
    std::string b;
    auto u16 = [&](unsigned v) { b += char(v & 0xFF); b += char(v >> 8 & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b += "BM";
    u32(size); u32(0); u32(pixelOffset);
    u32(40); u32(w); u32(h); u16(1); u16(8); u32(0); u32(w * h); u32(2835); u32(2835); u32(colours); u32(0);
    for (int i = 0; i < colours; ++i) {
        const unsigned char bgr[3][3] = {{0, 0, 0}, {50, 100, 200}, {255, 0, 0}};
        const unsigned char* c = i < 3 ? bgr[i] : bgr[0];
        b += char(c[0]); b += char(c[1]); b += char(c[2]); b += char(0);
    }
    for (int row = 0; row < h; ++row) {  // bottom-up: the last row is the top
        for (int x = 0; x < w; ++x) b += char(row == h - 1 && x == 0 ? 2 : 1);
    }
    std::ofstream(file, std::ios::binary) << b;
}

}  // namespace pixvu_test
