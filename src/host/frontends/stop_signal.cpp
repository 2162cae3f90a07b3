#include "host/frontends/stop_signal.h"

#include <atomic>
#include <cerrno>

namespace host {

namespace {

// The machine whose STOP line the signal raises; read in the handler.
std::atomic<pc98::Machine*> stopTarget{nullptr};
static_assert(std::atomic<pc98::Machine*>::is_always_lock_free, "read in a signal handler");

void onInterruptSignal(int) {
    const int savedErrno = errno;
    if (pc98::Machine* machine = stopTarget.load()) machine->interrupts.raiseStop();
    errno = savedErrno;
}

}  // namespace

StopSignal::StopSignal(pc98::Machine& machine) {
    previousMachine_ = stopTarget.exchange(&machine);
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
    if (!installed_) stopTarget.store(previousMachine_);
}

StopSignal::~StopSignal() {
    if (!installed_) return;
    sigaction(SIGINT, &previous_, nullptr);
    stopTarget.store(previousMachine_);
}

}  // namespace host
