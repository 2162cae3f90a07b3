#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pc98 {

// One line per port access, BIOS or DOS call, in order. Kept in memory for
// tests, or streamed to a file; off by default so long runs stay flat.
class Trace {
public:
    void keepInMemory(bool on) { memory_ = on; }
    void writeTo(std::FILE* file) { file_ = file; }
    bool active() const { return memory_ || file_; }

    void record(const char* line);            // main flow
    void recordInterrupt(const char* line);   // interrupt context: async-signal-safe
    void flush();                             // moves interrupt lines into the trace

    const std::vector<std::string>& lines();  // flushes first
    void clear();
    std::uint64_t interruptLinesLost() const { return lost_.load(); }

private:
    void emit(const char* line);

    static constexpr unsigned kRing = 64;
    static constexpr unsigned kLine = 48;
    bool memory_ = false;
    std::FILE* file_ = nullptr;
    std::vector<std::string> lines_;
    std::array<std::array<char, kLine>, kRing> ring_{};
    std::atomic<unsigned> head_{0};
    std::atomic<unsigned> tail_{0};
    std::atomic<std::uint64_t> lost_{0};
};

}  // namespace pc98
