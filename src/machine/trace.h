#pragma once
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

    // On the guest's thread, an interrupt handler's lines too: the machine
    // takes interrupts between two steps of the program.
    void record(const char* line);

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    bool memory_ = false;
    std::FILE* file_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace pc98
