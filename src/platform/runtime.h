#pragma once
// The C run-time services the program uses: console print, buffered binary
// streams, far memory and the normal exit.
#include <cstddef>

constexpr int STREAM_EOF = -1;

struct FileStream;

int consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

FileStream* streamOpen(const char* name, const char* mode);  // nullptr when it cannot be opened
int streamGetc(FileStream* stream);                          // 0..255, or STREAM_EOF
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
