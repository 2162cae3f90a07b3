#include "machine/trace.h"

namespace pc98 {

void Trace::record(const char* line) {
    if (memory_) lines_.emplace_back(line);
    if (file_) {
        std::fputs(line, file_);
        std::fputc('\n', file_);
    }
}

}  // namespace pc98
