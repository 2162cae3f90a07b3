#pragma once
// SIGTERM, SIGHUP and SIGQUIT: a request that the run end as its other ways
// out end it (the pictures answered written, exit.png, the terminal and the
// window put back), with 128 + the signal.
#include <csignal>
#include <ctime>

#include "host/frontends/ctrl_c_signal.h"

namespace host {

// The signal that asked the run to end, 0 while none has (or while no
// TerminationSignals lives). Any thread.
int terminationSignal();

// While an instance lives, each of the three signals records itself (the
// first one counts), ends the key line given (the key wait in progress
// returns at once, and no later one waits) and does nothing else: the
// guest's thread takes the request at its next call into the host
// (terminationSignal(), looked at by the session), and the run ends through
// its usual end. Should the guest not get there within `grace` seconds, or
// a second signal come, the process ends at once with 128 + the signal and
// one line: the handler arms a timer (a real-time signal, no thread).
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
    struct sigaction previous_[3]{};
    bool installed_[3]{};
    struct sigaction previousDeadline_{};
    timer_t deadline_{};
    bool timed_ = false;  // no timer to be had: no bound, the rest as always
};

}  // namespace host
