#include "host/frontends/stop_signal.h"

#include <cerrno>

#include "machine/machine.h"

namespace host {

namespace {

void onInterruptSignal(int) {
    int savedErrno = errno;
    pc98::machine().interrupts.raiseStop();
    errno = savedErrno;
}

}  // namespace

StopSignal::StopSignal() {
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

StopSignal::~StopSignal() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace host
