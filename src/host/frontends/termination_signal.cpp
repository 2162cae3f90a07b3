#include "host/frontends/termination_signal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> requested{0};  // the first signal heard
std::atomic<int> heard{0};      // how many
std::atomic<CtrlCLine*> keysTarget{nullptr};
std::atomic<timer_t*> deadlineTarget{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<CtrlCLine*>::is_always_lock_free &&
                  std::atomic<timer_t*>::is_always_lock_free,
              "touched in a signal handler");
int graceSeconds = TerminationSignals::kGraceSeconds;  // set before the handlers are

int deadlineSignal() { return SIGRTMIN; }

// Async-signal-safe: one write and _exit.
[[noreturn]] void endNow() {
    const int signal = requested.load();
    const char* line = signal == SIGHUP    ? "pixvu: SIGHUP: the run did not come to its end in time; it ends here\n"
                       : signal == SIGQUIT ? "pixvu: SIGQUIT: the run did not come to its end in time; it ends here\n"
                                           : "pixvu: SIGTERM: the run did not come to its end in time; it ends here\n";
    std::size_t length = 0;
    while (line[length]) ++length;
    [[maybe_unused]] ssize_t ignored = ::write(2, line, length);
    ::_exit(128 + signal);
}

void onDeadline(int) { endNow(); }

void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    requested.compare_exchange_strong(none, signal);
    if (heard.fetch_add(1) > 0) endNow();  // a second one does not wait
    if (CtrlCLine* keys = keysTarget.load()) keys->end();
    if (timer_t* deadline = deadlineTarget.load()) {
        itimerspec in{};
        in.it_value.tv_sec = graceSeconds;
        timer_settime(*deadline, 0, &in, nullptr);
    }
    errno = savedErrno;
}

}  // namespace

int terminationSignal() { return requested.load(); }

TerminationSignals::TerminationSignals(CtrlCLine* keys, int grace) {
    requested.store(0);
    heard.store(0);
    keysTarget.store(keys);
    graceSeconds = grace;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;

    action.sa_handler = onDeadline;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = deadlineSignal();
    timed_ = sigaction(deadlineSignal(), &action, &previousDeadline_) == 0 &&
             timer_create(CLOCK_MONOTONIC, &event, &deadline_) == 0;
    if (timed_) deadlineTarget.store(&deadline_);

    action.sa_handler = onTerminationSignal;
    for (int i = 0; i < 3; ++i) {
        // A signal ignored when the run began (nohup) stays ignored.
        if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
        installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < 3; ++i)
        if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    deadlineTarget.store(nullptr);
    if (timed_) timer_delete(deadline_);  // a deadline not yet come goes with it
    sigaction(deadlineSignal(), &previousDeadline_, nullptr);
    keysTarget.store(nullptr);
    requested.store(0);  // heard by this instance's run only
    heard.store(0);
}

void TerminationSignals::endKeysOf(CtrlCLine* keys) {
    keysTarget.store(keys);
    if (keys && requested.load()) keys->end();
}

}  // namespace host
