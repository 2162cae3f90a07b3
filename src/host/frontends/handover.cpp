#include "host/frontends/handover.h"

#include <utility>

namespace host {

void KeyQueue::takeCtrlC() {
    if (ctrlC_.take() && keys_.size() < kCapacity) keys_.push_back(kCtrlCKey);
}

void KeyQueue::push(std::uint8_t key) {
    {
        std::lock_guard lock(mutex_);
        takeCtrlC();  // a Ctrl+C raised before this key goes in ahead of it
        if (closed_ || keys_.size() >= kCapacity) return;
        keys_.push_back(key);
    }
    ctrlC_.wake();
}

void KeyQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ctrlC_.wake();
}

int KeyQueue::pop() {
    // Whoever closes the queue raises its STOP first; the lock orders the
    // two, so the machine sees the STOP line up when it samples it as the
    // wait ends, before the program sees the end of input.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            takeCtrlC();
            if (!keys_.empty()) {
                const int key = keys_.front();
                keys_.pop_front();
                return key;
            }
            if (closed_) return -1;
        }
        // A push, close or Ctrl+C after the look above writes to the pipe.
        if (!ctrlC_.wait()) return -1;
    }
}

int KeyQueue::ahead() {
    std::lock_guard lock(mutex_);
    takeCtrlC();
    return keys_.empty() ? -1 : keys_.front();
}

bool KeyQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void FrameSlot::put(const Frame& frame, FrameMoment moment) {
    std::lock_guard lock(mutex_);
    frame_ = frame;
    moment_ = moment;
    full_ = true;
}

bool FrameSlot::take(Frame& frame, FrameMoment& moment) {
    std::lock_guard lock(mutex_);
    if (!full_) return false;
    std::swap(frame, frame_);
    moment = moment_;
    full_ = false;
    return true;
}

}  // namespace host
