#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace pc98 {

using InterruptHandler = void (*)();

// The interrupt flag, the vector table and the STOP key line (INT 06h). The
// line is the one part touched from outside the guest: a signal handler or
// another thread raises it, lock-free, and the CPU takes it between two
// instructions on the guest's own thread (Machine::sampleInterrupts). All
// the rest belongs to that thread.
class Interrupts {
public:
    static constexpr std::uint8_t kStopVector = 0x06;

    Interrupts();
    void reset();

    void disable() { enabled_ = false; }     // CLI
    void enable() { enabled_ = true; }       // STI; the machine samples the line after it
    void restoreFlag() { enabled_ = true; }  // IF on, as a process end leaves it
    bool enabled() const { return enabled_; }

    InterruptHandler vector(std::uint8_t number) const { return vectors_[number]; }
    void setVector(std::uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

    // The STOP key: raises the line and nothing else. Async-signal-safe, from any thread.
    void raiseStop() { stopLine_.store(true, std::memory_order_release); }
    bool stopWaiting() const { return stopLine_.load(std::memory_order_acquire); }  // raised, not yet taken
    // Whether the machine must look at the interrupts before its next step:
    // one relaxed load, for the palette ports' fast path.
    bool attention() const { return stopLine_.load(std::memory_order_relaxed); }

    // The CPU takes the STOP request when the line is up and IF is on; the
    // line falls as it does. Then entry clears IF, and the return (IRET)
    // puts it back.
    bool takeStop();
    void enterHandler();
    void leaveHandler();
    bool inHandler() const { return depth_ > 0; }
    std::uint32_t stopsDelivered() const { return delivered_; }

    // Port 00h, 20h: end of interrupt to the master controller.
    void acknowledge() { ++eoi_; }
    std::uint32_t endOfInterrupts() const { return eoi_; }

    // Set by the start-up STOP handler; DOS ends the process at its next call.
    bool breakRequested() const { return break_; }
    void requestBreak() { break_ = true; }
    void clearBreak() { break_ = false; }

private:
    std::array<InterruptHandler, 256> vectors_{};
    std::atomic<bool> stopLine_{false};
    bool enabled_ = true;
    bool break_ = false;
    int depth_ = 0;
    std::uint32_t delivered_ = 0;
    std::uint32_t eoi_ = 0;
    static_assert(std::atomic<bool>::is_always_lock_free, "raiseStop runs in a signal handler");
};

}  // namespace pc98
