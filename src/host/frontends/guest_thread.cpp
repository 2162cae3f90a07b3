#include "host/frontends/guest_thread.h"

#include <utility>

namespace host {

GuestThread::GuestThread(std::function<int()> guest, std::function<void()> ended) : machine_(pc98::machine()) {
    thread_ = std::thread([this, guest = std::move(guest), ended = std::move(ended)] {
        pc98::MachineBinding bind(machine_);
        int code = 0;
        std::exception_ptr error;
        try {
            code = guest();
        } catch (...) {
            error = std::current_exception();
        }
        {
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
}

bool GuestThread::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

int GuestThread::code() const {
    std::lock_guard lock(mutex_);
    return code_;
}

void GuestThread::stop() {
    std::lock_guard lock(mutex_);
    if (!finished_) machine_.interrupts.raiseStop();  // a STOP after the end has no program to reach
}

int GuestThread::join() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
    return code_;
}

}  // namespace host
