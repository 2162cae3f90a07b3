#pragma once
#include <csignal>

#include "machine/machine.h"

namespace host {

// SIGINT is the STOP key: while an instance lives, the signal raises the
// STOP line of its machine instead of ending the process, and does nothing
// else; the machine takes the interrupt on the guest's thread at its next
// port access, BIOS or DOS call (machine/machine.h). Any thread may receive
// the signal. SA_RESTART keeps the transcript's writes whole; key reads
// retry on EINTR all the same, as any other signal may cut them short. One
// instance at a time owns the signal; a nested one puts the former back.
class StopSignal {
public:
    explicit StopSignal(pc98::Machine& machine = pc98::machine());
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool installed() const { return installed_; }

private:
    struct sigaction previous_{};
    pc98::Machine* previousMachine_ = nullptr;
    bool installed_ = false;
};

}  // namespace host
