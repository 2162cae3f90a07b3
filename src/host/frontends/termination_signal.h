#pragma once
// SIGTERM, SIGHUP and SIGQUIT: a request that the run end as its other ways
// out end it (the pictures answered written, exit.png, the terminal and the
// window put back), with 128 + the signal.
#include <csignal>
#include <pthread.h>

#include "host/frontends/ctrl_c_signal.h"
#include "host/frontends/wake_pipe.h"

namespace host {

// The signal that asked the run to end, 0 while none has (or while no
// TerminationSignals lives). Any thread.
int terminationSignal();

// While an instance lives, each of the three signals records itself (the
// first one counts), ends the key line given (the key wait in progress
// returns at once, and no later one waits) and does nothing else: the
// guest's thread takes the request at its next call into the host
// (terminationSignal(), looked at by the session), and the run ends through
// its usual end. Should the guest not get there within `grace`, or a second
// signal come, a watchdog thread ends the process with 128 + the signal.
class TerminationSignals {
public:
    static constexpr int kGraceSeconds = 5;

    explicit TerminationSignals(CtrlCLine* keys = nullptr, int graceSeconds = kGraceSeconds);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The key line to end from now on (installed before the frontend is
    // there, the signals are heard from the start); ended at once when a
    // signal came already.
    void endKeysOf(CtrlCLine* keys);

private:
    static void* watch(void* self);

    struct sigaction previous_[3]{};
    bool installed_[3]{};
    WakePipe heard_{"the termination signals"};  // a byte for each signal, and one at the run's end
    int graceSeconds_;
    pthread_t watchdog_{};
    bool watching_ = false;  // no thread to be had (a tight ulimit -v): no bound, the rest as always
};

}  // namespace host
