#include "machine/trace.h"

namespace pc98 {

void Trace::emit(const char* line) {
    if (memory_) lines_.emplace_back(line);
    if (file_) {
        std::fputs(line, file_);
        std::fputc('\n', file_);
    }
}

void Trace::record(const char* line) {
    flush();
    if (active()) emit(line);
}

void Trace::recordInterrupt(const char* line) {
    if (!active()) return;
    unsigned head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load() >= kRing) {
        lost_.fetch_add(1);
        return;
    }
    auto& slot = ring_[head % kRing];
    unsigned i = 0;
    for (; line[i] && i + 1 < kLine; ++i) slot[i] = line[i];
    slot[i] = '\0';
    head_.store(head + 1, std::memory_order_release);
}

void Trace::flush() {
    unsigned head = head_.load(std::memory_order_acquire);
    for (unsigned tail = tail_.load(); tail != head; tail = tail_.load()) {
        emit(ring_[tail % kRing].data());
        tail_.store(tail + 1);
    }
}

const std::vector<std::string>& Trace::lines() {
    flush();
    return lines_;
}

void Trace::clear() {
    flush();
    lines_.clear();
}

}  // namespace pc98
