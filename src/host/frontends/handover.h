#pragma once
// What a frontend's event loop and the guest's thread hand each other: the
// keys a person typed ahead, and the newest finished frame.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "host/frontends/frontend.h"
#include "host/frontends/ctrl_c_signal.h"
#include "host/screen/compositor.h"

namespace host {

// What a key means beside its byte.
constexpr int kNoKey = -1;
constexpr int kStopKey = -2;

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
