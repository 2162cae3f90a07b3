#include "host/frontends/ctrl_c_signal.h"

#include <poll.h>

#include <cerrno>

namespace host {

namespace {

// The line the signal raises; read in the handler.
std::atomic<CtrlCLine*> ctrlCTarget{nullptr};
static_assert(std::atomic<CtrlCLine*>::is_always_lock_free, "read in a signal handler");

void onInterruptSignal(int) {
    const int savedErrno = errno;
    if (CtrlCLine* line = ctrlCTarget.load()) line->raise();
    errno = savedErrno;
}

}  // namespace

void CtrlCLine::raise() noexcept {
    typed_.store(true);
    wake();
}

void CtrlCLine::end() noexcept {
    ended_.store(true);
    wake();
}

bool CtrlCLine::wait() {
    pollfd readable{pipe_.fd(), POLLIN, 0};
    for (;;) {
        if (ended()) return false;
        const int ready = ::poll(&readable, 1, -1);
        if (ready > 0) break;
        if (ready < 0 && errno != EINTR) return false;
    }
    drain();
    return true;
}

CtrlCSignal::CtrlCSignal(CtrlCLine& line) {
    previousLine_ = ctrlCTarget.exchange(&line);
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
    if (!installed_) ctrlCTarget.store(previousLine_);
}

CtrlCSignal::~CtrlCSignal() {
    if (!installed_) return;
    sigaction(SIGINT, &previous_, nullptr);
    ctrlCTarget.store(previousLine_);
}

}  // namespace host
