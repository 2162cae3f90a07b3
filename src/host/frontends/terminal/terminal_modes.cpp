#include "host/frontends/terminal/terminal_modes.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

// Where the terminal was found, for putting it back from anywhere.
struct TerminalState {
    std::atomic<bool> armed{false};
    std::atomic<bool> alternateScreen{false};
    std::atomic<bool> resized{false};
    std::atomic<const WakePipe*> wake{nullptr};
    int input = -1;
    int output = -1;
    termios saved{};
};
TerminalState terminal;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const WakePipe*>::is_always_lock_free);

// Async-signal-safe, and only the first call does anything.
void restoreTerminal() {
    if (!terminal.armed.exchange(false)) return;
    if (terminal.alternateScreen.exchange(false))
        writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    ::tcsetattr(terminal.input, TCSANOW, &terminal.saved);
}

void onEndingSignal(int number) {
    int savedErrno = errno;
    restoreTerminal();
    // Then the signal's own end, as if we had never caught it.
    std::signal(number, SIG_DFL);
    ::raise(number);
    errno = savedErrno;
}

void onResize(int) {
    int savedErrno = errno;
    terminal.resized.store(true);
    if (const WakePipe* wake = terminal.wake.load()) wake->wake();
    errno = savedErrno;
}

}  // namespace

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

TerminalModes::TerminalModes(int input, int output) {
    termios saved{};
    if (::tcgetattr(input, &saved) != 0) return;
    terminal.input = input;
    terminal.output = output;
    terminal.saved = saved;
    terminal.armed.store(true);
    static bool atExitSet = false;
    if (!atExitSet) atExitSet = std::atexit(restoreTerminal) == 0;

    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &ending, &previousEnding_[i]);

    termios raw = saved;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(input, TCSANOW, &raw);
}

TerminalModes::~TerminalModes() {
    if (hearingResizes_) {
        sigaction(SIGWINCH, &previousResize_, nullptr);
        terminal.wake.store(nullptr);
    }
    restoreTerminal();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previousEnding_[i], nullptr);
}

bool TerminalModes::enterAlternateScreen() {
    if (terminal.alternateScreen.exchange(true)) return false;
    writeAll(terminal.output, kEnterAlternateScreen, sizeof kEnterAlternateScreen - 1);
    return true;
}

bool TerminalModes::leaveAlternateScreen() {
    if (!terminal.alternateScreen.exchange(false)) return false;
    writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    return true;
}

bool TerminalModes::inAlternateScreen() const { return terminal.alternateScreen.load(); }

void TerminalModes::hearResizes(const WakePipe& wake) {
    terminal.wake.store(&wake);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize_);
    hearingResizes_ = true;
}

bool TerminalModes::takeResized() { return terminal.resized.exchange(false); }

TerminalSize querySize(int fd) {
    TerminalSize size;
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        size.columns = ws.ws_col;
        size.rows = ws.ws_row;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            size.cellWidth = ws.ws_xpixel / ws.ws_col;
            size.cellHeight = ws.ws_ypixel / ws.ws_row;
        }
    }
    return size;
}

}  // namespace host
