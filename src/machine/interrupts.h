#pragma once
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>

namespace pc98 {

using InterruptHandler = void (*)();

// The interrupt flag, the vector table and the STOP key line (INT 06h). The
// STOP key may be pressed from a signal handler or another thread, so all of
// raiseStop's path is lock-free.
class Interrupts {
public:
    static constexpr std::uint8_t kStopVector = 0x06;

    Interrupts();
    void reset();

    void disable();                  // CLI
    void enable();                   // STI: delivers a STOP that waited
    void restoreFlag() { enabled_.store(true); }  // IF on, as a process end leaves it
    bool enabled() const { return enabled_.load(); }

    InterruptHandler vector(std::uint8_t number) const { return vectors_[number].load(); }
    void setVector(std::uint8_t number, InterruptHandler handler) { vectors_[number].store(handler); }

    void raiseStop();                // the STOP key: async-signal-safe
    bool stopWaiting() const { return stopWaiting_.load(); }
    bool inHandler() const { return depth_.load() > 0; }
    std::uint32_t stopsDelivered() const { return delivered_.load(); }

    // Port 00h, 20h: end of interrupt to the master controller.
    void acknowledge() { eoi_.fetch_add(1); }
    std::uint32_t endOfInterrupts() const { return eoi_.load(); }

    // Set by the start-up STOP handler; DOS ends the process at its next call.
    bool breakRequested() const { return break_.load(); }
    void requestBreak() { break_.store(true); }
    void clearBreak() { break_.store(false); }

private:
    void deliver();

    std::array<std::atomic<InterruptHandler>, 256> vectors_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> stopWaiting_{false};
    std::atomic<bool> break_{false};
    std::atomic<int> depth_{0};
    std::atomic<std::uint32_t> delivered_{0};
    std::atomic<std::uint32_t> eoi_{0};
    static_assert(std::atomic<InterruptHandler>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace pc98
