#pragma once
// The terminal's modes while pixvu draws on it (raw keys, the alternate
// screen, the cursor hidden), and their restore on every way out: the normal
// one, exit(), and a signal that ends the process. One terminal a process.
#include <csignal>
#include <cstddef>
#include <iterator>
#include <string>

#include "host/frontends/wake_pipe.h"

namespace host {

inline constexpr char kLeaveAlternateScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
inline constexpr char kEnterAlternateScreen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";

// Async-signal-safe: all of it, unless the descriptor fails.
void writeAll(int fd, const char* data, std::size_t size);
inline void writeAll(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

// Raw key reading on `input` (keys one at a time, unechoed, Ctrl+C a byte
// like any other, Enter as CR; output keeps its newline translation), with
// the modes found kept for the restore, which the ending signals and exit()
// then run. Lives for one run of the event loop.
class TerminalModes {
public:
    TerminalModes(int input, int output);
    ~TerminalModes();  // puts everything back
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // The alternate screen with the cursor hidden, from the first call on;
    // whether this call entered it.
    bool enterAlternateScreen();
    // Back to the terminal's own screen; whether it was in the alternate one.
    bool leaveAlternateScreen();
    bool inAlternateScreen() const;

    // SIGWINCH sets a flag and wakes `wake`, which outlives this.
    void hearResizes(const WakePipe& wake);
    bool takeResized();  // whether a resize came since the last call

private:
    // SIGTERM, SIGHUP and SIGQUIT are not among them: they end the run
    // through its usual end (termination_signal.h), which puts the terminal back.
    static constexpr int kEndingSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

    struct sigaction previousEnding_[std::size(kEndingSignals)]{};
    struct sigaction previousResize_ {};
    bool hearingResizes_ = false;
};

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cellWidth = 0;  // pixels, 0 when the terminal does not say
    int cellHeight = 0;
};

TerminalSize querySize(int fd);

}  // namespace host
