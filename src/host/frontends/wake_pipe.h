#pragma once
// A pipe that wakes a poll, from another thread or a signal handler.

namespace host {

// wake() is async-signal-safe: one write to the pipe, which is non-blocking,
// so that a full one (which wakes the reader anyway) costs nothing.
class WakePipe {
public:
    // `what` names its use in the error thrown when no pipe can be made.
    explicit WakePipe(const char* what);
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    void wake() const noexcept;
    int fd() const { return fds_[0]; }  // readable after wake()
    void drain() const;                 // reads the wake-ups that came

private:
    int fds_[2] = {-1, -1};
};

}  // namespace host
