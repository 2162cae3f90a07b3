#pragma once
// The terminal's modes while pixvu draws on it (raw keys, the alternate
// screen, the cursor hidden), and their restore on every way out: the normal
// one, exit(), a signal that ends the process (in any thread, a library's
// included), Ctrl+Z, and a death nothing can catch (SIGKILL), which a small
// guard process outlives to put the terminal back. One terminal a process.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/frontends/wake_pipe.h"

namespace host {

inline constexpr char kLeaveAlternateScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
inline constexpr char kEnterAlternateScreen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";

// Async-signal-safe: all of it, unless the descriptor fails.
void writeAll(int fd, const char* data, std::size_t size);
inline void writeAll(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

// The signals whose default action ends the process and which raw modes
// must not outlive: the crashes, the user and timer signals, the limits,
// the real-time signals. SIGINT is Ctrl+C's, SIGPIPE is ignored, and
// SIGTERM, SIGHUP and SIGQUIT end the run through its usual end
// (termination_signal.h), which puts the terminal back as the frontend ends.
std::vector<int> terminalEndingSignals();

// Raw key reading on `input` (keys one at a time, unechoed, Ctrl+C a byte
// like any other, Enter as CR; output keeps its newline translation), with
// the modes found kept for the restore, which the ending signals and exit()
// then run. Ctrl+Z (SIGTSTP, or suspend()) puts the terminal back and stops
// the process; when it goes on (SIGCONT), raw mode and the alternate screen
// come back and a resize is reported, so that the screen is drawn again.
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

    // SIGWINCH (and a return from Ctrl+Z) sets a flag and wakes `wake`,
    // which outlives this or the call with nullptr.
    void hearResizes(const WakePipe* wake);
    bool takeResized();  // whether a resize came since the last call

    // Ctrl+Z typed: the process group stops as the terminal would stop it.
    static void suspend();

private:
    std::vector<int> caught_;
    struct sigaction previousResize_ {};
    struct sigaction previousSuspend_ {};
    struct sigaction previousContinue_ {};
    pid_t guard_ = -1;
    int guardPipe_ = -1;  // its write end: the guard reads its end-of-file when this process is gone
};

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cellWidth = 0;  // pixels, 0 when the terminal does not say
    int cellHeight = 0;
};

// The terminal's size in cells and the pixels of a cell, as TIOCGWINSZ
// gives them (anyone on the terminal may set them to anything).
TerminalSize querySize(int fd);

}  // namespace host
