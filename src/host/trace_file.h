#pragma once
// Where --trace=FILE writes the machine's trace, and whether all of it got there.
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// Whether `head`, the start of a file, is the start of a pixvu trace: at
// least one whole line, and every whole line printable ASCII led by one of
// the trace's words (int, out, in, cli, sti, break).
bool looksLikeTrace(std::string_view head);

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Opens `name` for writing. A name that is free becomes a new file, made
    // exclusively (never through a link); a name that is taken is written to
    // only when it is a trace already (replaced), an empty file, or no
    // regular file at all (a terminal, a pipe, /dev/null). Anything else,
    // a picture planted under a name that looks like an option above all,
    // is left as it is. An empty string, or why not (one line).
    std::string open(const std::string& name);
    std::FILE* stream() const { return stream_; }

    // Writes what is held back and closes: an empty string when every line
    // got there (or its reader went away, a pipe's usual end), else why not.
    std::string close();

private:
    static ssize_t write(void* self, const char* data, std::size_t bytes);

    std::FILE* stream_ = nullptr;
    int fd_ = -1;
    int error_ = 0;  // the first write's failure
    std::string name_;
};

}  // namespace host
