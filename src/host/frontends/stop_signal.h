#pragma once
#include <csignal>

namespace host {

// SIGINT is the STOP key: while an instance lives, the signal raises the
// machine's STOP interrupt (async-signal-safe by design) instead of ending
// the process. SA_RESTART keeps the transcript's writes whole; key reads
// retry on EINTR all the same, as any other signal may cut them short.
// The handler runs the program's STOP handler, so it must run on the thread
// that runs the program: a frontend that gives the guest a thread of its own
// blocks SIGINT in every other thread (host/guest_thread.h).
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool installed() const { return installed_; }

private:
    struct sigaction previous_{};
    bool installed_ = false;
};

}  // namespace host
