#include "machine/interrupts.h"

namespace pc98 {

Interrupts::Interrupts() { reset(); }

void Interrupts::reset() {
    vectors_.fill(nullptr);
    stopLine_.store(false);
    enabled_ = true;
    break_ = false;
    depth_ = 0;
    delivered_ = 0;
    eoi_ = 0;
}

bool Interrupts::takeStop() {
    if (!enabled_ || !stopLine_.load(std::memory_order_relaxed)) return false;
    return stopLine_.exchange(false, std::memory_order_acquire);
}

void Interrupts::enterHandler() {
    enabled_ = false;
    ++depth_;
    ++delivered_;
}

void Interrupts::leaveHandler() {
    --depth_;
    enabled_ = true;
}

}  // namespace pc98
