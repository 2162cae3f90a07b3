#pragma once
// What the window and the terminal share: the guest on a thread of its own
// (the keys and frames it trades with the event loop are handover.h's).
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "machine/machine.h"

namespace host {

// The guest runs here while the calling thread keeps an event loop. The
// guest's machine is the one bound to the calling thread (pc98::machine()),
// bound to the guest's thread in turn.
class GuestThread {
public:
    // `ended` runs on the guest's thread once the guest has returned or thrown.
    GuestThread(std::function<int()> guest, std::function<void()> ended);
    ~GuestThread();  // joins
    GuestThread(const GuestThread&) = delete;
    GuestThread& operator=(const GuestThread&) = delete;

    bool finished() const;
    int code() const;  // what the guest returned, once finished (0 when it threw)
    // The STOP key, while the guest runs: raises the machine's STOP line,
    // which the guest takes at its next port access, BIOS or DOS call.
    void stop();
    int join();  // the guest's code, or what it threw

private:
    pc98::Machine& machine_;
    mutable std::mutex mutex_;
    bool finished_ = false;
    int code_ = 0;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace host
