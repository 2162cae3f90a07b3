#include "host/frontends/guest_thread.h"

#include <utility>

namespace host {

namespace {

sigset_t sigintOnly() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

GuestThread::GuestThread(std::function<int()> guest, std::function<void()> ended) {
    const sigset_t sigint = sigintOnly();
    pthread_sigmask(SIG_BLOCK, &sigint, &callerMask_);
    thread_ = std::thread([this, guest = std::move(guest), ended = std::move(ended)] {
        const sigset_t open = sigintOnly();
        pthread_sigmask(SIG_UNBLOCK, &open, nullptr);
        int code = 0;
        std::exception_ptr error;
        try {
            code = guest();
        } catch (...) {
            error = std::current_exception();
        }
        {
            // SIGINT closes with the guest: a STOP sent from now on has no program to reach.
            pthread_sigmask(SIG_BLOCK, &open, nullptr);
            std::lock_guard lock(mutex_);
            finished_ = true;
            code_ = code;
            error_ = error;
        }
        if (ended) ended();
    });
}

GuestThread::~GuestThread() {
    if (thread_.joinable()) thread_.join();
    if (!joined_) pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
}

bool GuestThread::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void GuestThread::stop() {
    std::lock_guard lock(mutex_);
    if (!finished_) pthread_kill(thread_.native_handle(), SIGINT);
}

int GuestThread::join() {
    if (thread_.joinable()) thread_.join();
    if (!joined_) pthread_sigmask(SIG_SETMASK, &callerMask_, nullptr);
    joined_ = true;
    if (error_) std::rethrow_exception(error_);
    return code_;
}

SigintBlock::SigintBlock() {
    const sigset_t sigint = sigintOnly();
    pthread_sigmask(SIG_BLOCK, &sigint, &previous_);
}

SigintBlock::~SigintBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void KeyQueue::push(std::uint8_t key) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || keys_.size() >= kCapacity) return;
        keys_.push_back(key);
    }
    arrived_.notify_one();
}

void KeyQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

int KeyQueue::pop() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return closed_ || !keys_.empty(); });
    if (!keys_.empty()) {
        int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    lock.unlock();
    // Whoever closes the queue sends its STOP first. The signal is pending on
    // this thread by now; a system call's return is where it is handled, so
    // the program has seen the STOP before it sees the wait end.
    sigset_t pending;
    sigpending(&pending);
    return -1;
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
