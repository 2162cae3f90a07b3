#include "host/frontends/terminal/terminal_modes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// What the guard process must see too: in memory shared with it.
struct SharedState {
    std::atomic<bool> raw{false};              // the terminal is in our raw mode
    std::atomic<bool> alternateScreen{false};  // and in the alternate screen
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const WakePipe*>::is_always_lock_free);

// Where the terminal was found, for putting it back from anywhere.
struct TerminalState {
    SharedState* shared = nullptr;
    std::atomic<bool> resized{false};
    std::atomic<const WakePipe*> wake{nullptr};
    int input = -1;
    int output = -1;
    termios saved{};
    termios raw{};
};
TerminalState terminal;
SharedState processOnly;  // where no shared page could be had

// Async-signal-safe; what it finds undone it leaves alone.
void restoreTerminal() {
    SharedState* shared = terminal.shared;
    if (!shared || !shared->raw.exchange(false)) return;
    if (shared->alternateScreen.exchange(false))
        writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    ::tcsetattr(terminal.input, TCSANOW, &terminal.saved);
}

// The other half, after Ctrl+Z: raw again, and the alternate screen if the
// picture was in it.
void resumeTerminal(bool alternateScreen) {
    SharedState* shared = terminal.shared;
    if (!shared || shared->raw.exchange(true)) return;
    ::tcsetattr(terminal.input, TCSANOW, &terminal.raw);
    if (alternateScreen && !shared->alternateScreen.exchange(true))
        writeAll(terminal.output, kEnterAlternateScreen, sizeof kEnterAlternateScreen - 1);
}

void reportResize() {
    terminal.resized.store(true);
    if (const WakePipe* wake = terminal.wake.load()) wake->wake();
}

// The actions found before ours, for each signal number (none above 64 on
// Linux); read in the handler, written before it is installed.
struct sigaction previousActions[65];

void onEndingSignal(int number) {
    const int savedErrno = errno;
    restoreTerminal();
    // Then the signal's own end, as if we had never caught it: re-raised, it
    // is delivered once this handler returns (a crash's instruction faults
    // again the same way).
    sigaction(number, &previousActions[number], nullptr);
    ::raise(number);
    errno = savedErrno;
}

void onSuspend(int) {
    const int savedErrno = errno;
    SharedState* shared = terminal.shared;
    const bool wasRaw = shared && shared->raw.load();
    const bool wasAlternate = shared && shared->alternateScreen.load();
    restoreTerminal();
    // Stop as the default action would, here in the handler; SIGCONT goes on
    // from here.
    struct sigaction ours {}, byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, &before);
    ::raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (wasRaw) resumeTerminal(wasAlternate);
    reportResize();
    errno = savedErrno;
}

// Continued after a stop we did not see coming (SIGSTOP): the shell may
// have set its own modes meanwhile.
void onContinue(int) {
    const int savedErrno = errno;
    if (terminal.shared && terminal.shared->raw.load()) {
        ::tcsetattr(terminal.input, TCSANOW, &terminal.raw);
        reportResize();
    }
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    reportResize();
    errno = savedErrno;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The guard: a child that waits for this process to be gone (the pipe's
// end of file) and then, if the terminal was still left raw, puts it back.
// In a process group of its own and deaf to every signal it can be, so that
// what ends pixvu does not end it; it only makes system calls, as a child
// forked from a process with threads must.
[[noreturn]] void guardTerminal(int pipeEnd, const sigset_t& mask) {
    for (int number = 1; number < NSIG; ++number) {
        if (number == SIGKILL || number == SIGSTOP || number == SIGCHLD) continue;
        ::signal(number, SIG_IGN);  // SIGTTOU too, so that it may set modes from the background
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::setpgid(0, 0);
    const int keep[] = {pipeEnd, terminal.input, terminal.output};
    const long most = ::sysconf(_SC_OPEN_MAX);
    const int last = most > 0 && most < 65536 ? static_cast<int>(most) : 65536;
    for (int fd = 0; fd < last; ++fd)
        if (fd != keep[0] && fd != keep[1] && fd != keep[2]) ::close(fd);
    char byte;
    while (::read(pipeEnd, &byte, 1) != 0) {
        if (errno != EINTR) break;
    }
    SharedState* shared = terminal.shared;
    termios now{};
    if (shared->raw.load() && ::tcgetattr(terminal.input, &now) == 0 && sameModes(now, terminal.raw)) {
        if (shared->alternateScreen.load())
            writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
        ::tcsetattr(terminal.input, TCSANOW, &terminal.saved);
    }
    ::_exit(0);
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

std::vector<int> terminalEndingSignals() {
    std::vector<int> numbers = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO};
#ifdef SIGSTKFLT
    numbers.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    numbers.push_back(SIGPWR);
#endif
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
    return numbers;
}

TerminalModes::TerminalModes(int input, int output) {
    termios saved{};
    if (::tcgetattr(input, &saved) != 0) return;
    if (!terminal.shared) {
        void* page = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        terminal.shared = page == MAP_FAILED ? &processOnly : new (page) SharedState;
    }
    terminal.input = input;
    terminal.output = output;
    terminal.saved = saved;
    termios raw = saved;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal.raw = raw;
    static bool atExitSet = false;
    if (!atExitSet) atExitSet = std::atexit(restoreTerminal) == 0;

    // Only where the signal would end the process: one ignored or caught by
    // somebody else stays theirs.
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (int number : terminalEndingSignals()) {
        struct sigaction found {};
        if (number <= 0 || number >= static_cast<int>(std::size(previousActions)) ||
            sigaction(number, nullptr, &found) != 0 || found.sa_handler != SIG_DFL || (found.sa_flags & SA_SIGINFO))
            continue;
        previousActions[number] = found;
        if (sigaction(number, &ending, nullptr) == 0) caught_.push_back(number);
    }
    struct sigaction suspend {};
    suspend.sa_handler = onSuspend;
    sigemptyset(&suspend.sa_mask);
    suspend.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &suspend, &previousSuspend_);
    struct sigaction resume {};
    resume.sa_handler = onContinue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, &previousContinue_);

    terminal.shared->alternateScreen.store(false);
    terminal.shared->raw.store(true);
    ::tcsetattr(input, TCSANOW, &raw);

    int ends[2];
    if (terminal.shared != &processOnly && ::pipe2(ends, O_CLOEXEC) == 0) {
        // No handler of ours may run in the child before it ignores them all.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        guard_ = ::fork();
        if (guard_ == 0) guardTerminal(ends[0], before);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::close(ends[0]);
        if (guard_ > 0) guardPipe_ = ends[1];
        else ::close(ends[1]);
    }
}

TerminalModes::~TerminalModes() {
    hearResizes(nullptr);
    restoreTerminal();
    for (int number : caught_) sigaction(number, &previousActions[number], nullptr);
    sigaction(SIGTSTP, &previousSuspend_, nullptr);
    sigaction(SIGCONT, &previousContinue_, nullptr);
    if (guard_ > 0) {
        ::close(guardPipe_);  // the guard finds the terminal put back, and ends
        while (::waitpid(guard_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool TerminalModes::enterAlternateScreen() {
    if (terminal.shared->alternateScreen.exchange(true)) return false;
    writeAll(terminal.output, kEnterAlternateScreen, sizeof kEnterAlternateScreen - 1);
    return true;
}

bool TerminalModes::leaveAlternateScreen() {
    if (!terminal.shared->alternateScreen.exchange(false)) return false;
    writeAll(terminal.output, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
    return true;
}

bool TerminalModes::inAlternateScreen() const { return terminal.shared->alternateScreen.load(); }

void TerminalModes::hearResizes(const WakePipe* wake) {
    const WakePipe* before = terminal.wake.exchange(wake);
    if (wake && !before) {
        struct sigaction resize {};
        resize.sa_handler = onResize;
        sigemptyset(&resize.sa_mask);
        resize.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &resize, &previousResize_);
    } else if (!wake && before) {
        sigaction(SIGWINCH, &previousResize_, nullptr);
    }
}

bool TerminalModes::takeResized() { return terminal.resized.exchange(false); }

void TerminalModes::suspend() { ::kill(0, SIGTSTP); }

TerminalSize querySize(int fd) {
    TerminalSize size;
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        size.columns = ws.ws_col;
        size.rows = ws.ws_row;
        if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
            size.cellWidth = ws.ws_xpixel / ws.ws_col;
            size.cellHeight = ws.ws_ypixel / ws.ws_row;
        }
    }
    return size;
}

}  // namespace host
