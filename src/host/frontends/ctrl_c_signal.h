#pragma once
// Ctrl+C from outside the frontends' own key reading: SIGINT, which `kill`
// or a terminal in cooked mode sends.
#include <atomic>
#include <csignal>
#include <cstdint>

#include "host/frontends/wake_pipe.h"

namespace host {

// The byte Ctrl+C types: a key like any other, which DOS breaks the program on.
constexpr std::uint8_t kCtrlCKey = 0x03;

// Ctrl+C typed, as a line that a signal handler or any thread raises and
// the key buffer turns into its 03h. raise() is async-signal-safe: it sets
// an atomic flag and wakes a pipe, so that a key wait polling fd() wakes.
// The same pipe carries the buffer's other wake-ups (wake()), so one poll
// hears all of them.
class CtrlCLine {
public:
    void raise() noexcept;
    bool take() { return typed_.exchange(false); }  // whether Ctrl+C came; the line falls
    bool up() const { return typed_.load(); }

    // No key will come any more (the run is asked to end): async-signal-safe
    // as raise(); the wait in progress and every later one end at once.
    void end() noexcept;
    bool ended() const { return ended_.load(); }

    void wake() noexcept { pipe_.wake(); }  // a wake-up with no Ctrl+C
    int fd() const { return pipe_.fd(); }   // readable after raise() or wake()
    void drain() { pipe_.drain(); }         // reads the wake-ups that came
    // Waits until fd() is readable, and drains; false when the poll failed
    // for good or the line has ended.
    bool wait();

private:
    std::atomic<bool> typed_{false};
    std::atomic<bool> ended_{false};
    WakePipe pipe_{"the keys"};
    static_assert(std::atomic<bool>::is_always_lock_free, "raised in a signal handler");
};

// SIGINT is Ctrl+C: while an instance lives, the signal raises the line
// given and does nothing else; the program's key buffer takes it as its
// 03h, and DOS breaks the program when it reads it (machine/dos.cpp). Any
// thread may receive the signal. SA_RESTART keeps the transcript's writes
// whole; key waits poll the line's pipe, which the signal cuts short and
// the byte wakes. One instance at a time owns the signal; a nested one puts
// the former back.
class CtrlCSignal {
public:
    explicit CtrlCSignal(CtrlCLine& line);
    ~CtrlCSignal();
    CtrlCSignal(const CtrlCSignal&) = delete;
    CtrlCSignal& operator=(const CtrlCSignal&) = delete;

    bool installed() const { return installed_; }

private:
    struct sigaction previous_{};
    CtrlCLine* previousLine_ = nullptr;
    bool installed_ = false;
};

}  // namespace host
