#pragma once
// The C run-time services the program uses: console print, buffered binary
// streams, far memory and the normal exit.
#include <cstddef>
#include <cstdint>

constexpr int STREAM_EOF = -1;

// A buffered stream, open for binary reading.
struct FileStream {
    int inUse;
    std::uint16_t handle;
    unsigned char* buffer;      // from the far heap, or `single` when it had no room
    std::size_t bufferBytes;
    std::size_t position;
    std::size_t filled;
    int atEnd;
    int failed;
    unsigned char single;
};

int consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

FileStream* streamOpen(const char* name, const char* mode);  // nullptr when it cannot be opened
int streamFill(FileStream* stream);  // refills an empty buffer: its first byte, or STREAM_EOF

// 0..255, or STREAM_EOF. Inline, as the C library's getc macro: the header
// is read a byte at a time.
inline int streamGetc(FileStream* stream)
{
    if (stream->position < stream->filled) return stream->buffer[stream->position++];
    return streamFill(stream);
}
std::size_t streamRead(void* buffer, std::size_t size, std::size_t count, FileStream* stream);
int streamEof(const FileStream* stream);
int streamError(const FileStream* stream);
int streamClose(FileStream* stream);

void* farAllocate(std::size_t bytes);  // nullptr when the far heap has no room
void farRelease(void* block);

[[noreturn]] void exitProgram(int code);  // closes every open stream, then DOS exit

// C run-time start-up: runs the program's main and returns the exit code it
// ended with, by return or by exitProgram.
int startProgram(int (*programMain)(int, char**), int argc, char** argv);
