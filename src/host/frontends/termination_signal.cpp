#include "host/frontends/termination_signal.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace host {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> requested{0};  // the first signal heard
std::atomic<int> heard{0};      // how many
std::atomic<CtrlCLine*> keysTarget{nullptr};
std::atomic<const WakePipe*> watchdogTarget{nullptr};
std::atomic<bool> runEnded{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<CtrlCLine*>::is_always_lock_free &&
                  std::atomic<const WakePipe*>::is_always_lock_free,
              "touched in a signal handler");

void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    requested.compare_exchange_strong(none, signal);
    heard.fetch_add(1);
    if (CtrlCLine* keys = keysTarget.load()) keys->end();
    if (const WakePipe* watchdog = watchdogTarget.load()) watchdog->wake();
    errno = savedErrno;
}

}  // namespace

int terminationSignal() { return requested.load(); }

TerminationSignals::TerminationSignals(CtrlCLine* keys, int graceSeconds) : graceSeconds_(graceSeconds) {
    requested.store(0);
    heard.store(0);
    keysTarget.store(keys);
    watchdogTarget.store(&heard_);
    runEnded.store(false);
    // A small stack: the watchdog only polls and counts.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, 64 * 1024);
        watching_ = pthread_create(&watchdog_, &attributes, &TerminationSignals::watch, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    for (int i = 0; i < 3; ++i) {
        // A signal ignored when the run began (nohup) stays ignored.
        if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < 3; ++i)
        if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    runEnded.store(true);
    heard_.wake();
    if (watching_) pthread_join(watchdog_, nullptr);
    keysTarget.store(nullptr);
    watchdogTarget.store(nullptr);
    requested.store(0);  // heard by this instance's run only
    heard.store(0);
}

void TerminationSignals::endKeysOf(CtrlCLine* keys) {
    keysTarget.store(keys);
    if (keys && requested.load()) keys->end();
}

void* TerminationSignals::watch(void* self) {
    auto& signals = *static_cast<TerminationSignals*>(self);
    const WakePipe& pipe = signals.heard_;
    using Clock = std::chrono::steady_clock;
    pollfd readable{pipe.fd(), POLLIN, 0};
    auto waitFor = [&](int milliseconds) {
        if (::poll(&readable, 1, milliseconds) > 0) pipe.drain();
    };
    while (!runEnded.load() && heard.load() == 0) waitFor(-1);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(signals.graceSeconds_);
    for (;;) {
        if (runEnded.load()) return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || heard.load() > 1) break;  // a second signal does not wait
        waitFor(static_cast<int>(left));
    }
    const int signal = requested.load();
    const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGQUIT";
    const std::string line = std::string("pixvu: ") + name + ": the run did not come to its end in time; it ends here\n";
    [[maybe_unused]] ssize_t ignored = ::write(2, line.data(), line.size());
    ::_exit(128 + signal);
}

}  // namespace host
