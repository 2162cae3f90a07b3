#pragma once
// What the window and the terminal share: the guest on a thread of its own,
// the keys waiting for it, and the latest finished frame for the event loop.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "host/screen/compositor.h"
#include "host/frontends/frontend.h"
#include "host/frontends/stop_signal.h"
#include "machine/machine.h"

namespace host {

// What a key means beside its byte.
constexpr int kNoKey = -1;
constexpr int kStopKey = -2;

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

// The keys a person typed ahead, for the guest's key waits; as many as the
// PC-98 keyboard buffer holds. Ctrl+C raised on its line (SIGINT) comes in
// as 03h behind the keys pushed before it; a wait polls the line's pipe,
// which every push and close write to as well.
class KeyQueue {
public:
    static constexpr std::size_t kCapacity = 16;

    void push(std::uint8_t key);  // a key beyond the capacity is lost
    void close();                 // no key will come: the wait in progress and every later one get -1
    int pop();                    // waits for a key; -1 once closed
    int ahead();                  // the key pop() would return first, left there; -1 when none waits
    bool closed() const;
    CtrlCLine& ctrlCLine() { return ctrlC_; }

private:
    void takeCtrlC();  // with the lock held

    mutable std::mutex mutex_;
    std::deque<std::uint8_t> keys_;
    bool closed_ = false;
    CtrlCLine ctrlC_;
};

// The newest frame the guest handed over and not yet shown: a later one
// replaces it, since only the newest screen matters.
class FrameSlot {
public:
    void put(const Frame& frame, FrameMoment moment);
    bool take(Frame& frame, FrameMoment& moment);  // false when nothing new came

private:
    std::mutex mutex_;
    Frame frame_;
    FrameMoment moment_ = FrameMoment::DisplayChanged;
    bool full_ = false;
};

}  // namespace host
