#include "machine/interrupts.h"

namespace pc98 {

Interrupts::Interrupts() { reset(); }

void Interrupts::reset() {
    // A reset comes before the program runs, on the thread that starts it:
    // no fence for each vector, which start-up would pay 256 times over.
    for (auto& vector : vectors_) vector.store(nullptr, std::memory_order_relaxed);
    enabled_.store(true);
    stopWaiting_.store(false);
    break_.store(false);
    depth_.store(0);
    delivered_.store(0);
    eoi_.store(0);
}

void Interrupts::disable() { enabled_.store(false); }

void Interrupts::enable() {
    enabled_.store(true);
    if (stopWaiting_.exchange(false)) deliver();
}

void Interrupts::raiseStop() {
    if (!enabled_.load()) {
        stopWaiting_.store(true);
        return;
    }
    deliver();
}

void Interrupts::deliver() {
    InterruptHandler handler = vectors_[kStopVector].load();
    // The CPU clears IF on entry and IRET puts it back.
    enabled_.store(false);
    depth_.fetch_add(1);
    delivered_.fetch_add(1);
    if (handler) handler();
    depth_.fetch_sub(1);
    enabled_.store(true);
    if (stopWaiting_.exchange(false)) deliver();
}

}  // namespace pc98
