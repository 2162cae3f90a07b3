#include "platform/runtime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos_names.h"

#include "platform/dos.h"
#include "platform/hardware.h"

namespace {

constexpr int OPEN_STREAMS = 20;
constexpr std::size_t STREAM_BUFFER_BYTES = 512;  // the run-time's BUFSIZ
constexpr std::uint16_t DOS_READ_LIMIT = 0xFFF0;  // one DOS read moves less than 64 KiB

FileStream streams[OPEN_STREAMS];

// One DOS read: bytes read, 0 at the end, -1 on an error.
long dosRead(std::uint16_t handle, void* buffer, std::size_t bytes) {
    BiosRegisters regs;
    regs.ax = 0x3F00;
    regs.bx = handle;
    regs.cx = static_cast<std::uint16_t>(bytes);
    regs.esDi = buffer;
    pc98::machine().int21(regs);
    return regs.carry ? -1 : regs.ax;
}

void dosClose(std::uint16_t handle) {
    BiosRegisters regs;
    regs.ax = 0x3E00;
    regs.bx = handle;
    pc98::machine().int21(regs);
}

int refill(FileStream* stream) {
    stream->position = 0;
    stream->filled = 0;
    long got = dosRead(stream->handle, stream->buffer, stream->bufferBytes);
    if (got < 0) {
        stream->failed = 1;
        return -1;
    }
    if (got == 0) {
        stream->atEnd = 1;
        return -1;
    }
    stream->filled = static_cast<std::size_t>(got);
    return 0;
}

void closeAllStreams() {
    for (auto& stream : streams) {
        if (stream.inUse) streamClose(&stream);
    }
}

}  // namespace

int consolePrint(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return length;
    if (static_cast<std::size_t>(length) < sizeof small) {
        pc98::machine().writeConsole(reinterpret_cast<const std::uint8_t*>(small), static_cast<std::size_t>(length));
        return length;
    }
    char* large = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (!large) return -1;
    va_start(args, format);
    std::vsnprintf(large, static_cast<std::size_t>(length) + 1, format, args);
    va_end(args);
    pc98::machine().writeConsole(reinterpret_cast<const std::uint8_t*>(large), static_cast<std::size_t>(length));
    std::free(large);
    return length;
}

FileStream* streamOpen(const char* name, const char* mode) {
    if (!name || !mode || mode[0] != 'r') return nullptr;  // the run-time here reads only
    FileStream* stream = nullptr;
    for (auto& candidate : streams) {
        if (!candidate.inUse) {
            stream = &candidate;
            break;
        }
    }
    if (!stream) return nullptr;
    BiosRegisters regs;
    regs.ax = 0x3D00;
    regs.dsDx = name;
    pc98::machine().int21(regs);
    if (regs.carry) return nullptr;
    *stream = {};
    stream->inUse = 1;
    stream->handle = regs.ax;
    stream->buffer = static_cast<unsigned char*>(farAllocate(STREAM_BUFFER_BYTES));
    stream->bufferBytes = STREAM_BUFFER_BYTES;
    if (!stream->buffer) {
        stream->buffer = &stream->single;
        stream->bufferBytes = 1;
    }
    return stream;
}

int streamFill(FileStream* stream) {
    if (stream->position >= stream->filled) {
        if (stream->atEnd || stream->failed || refill(stream) != 0) return STREAM_EOF;
    }
    return stream->buffer[stream->position++];
}

std::size_t streamRead(void* buffer, std::size_t size, std::size_t count, FileStream* stream) {
    if (size == 0 || count == 0) return 0;
    std::size_t wanted = size * count;
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < wanted) {
        std::size_t buffered = stream->filled - stream->position;
        if (buffered > 0) {
            std::size_t take = buffered < wanted - done ? buffered : wanted - done;
            std::memcpy(out + done, stream->buffer + stream->position, take);
            stream->position += take;
            done += take;
            continue;
        }
        if (stream->atEnd || stream->failed) break;
        std::size_t rest = wanted - done;
        if (rest >= stream->bufferBytes) {
            // Large reads go straight from the file into the caller's memory.
            std::size_t piece = rest < DOS_READ_LIMIT ? rest : DOS_READ_LIMIT;
            long got = dosRead(stream->handle, out + done, piece);
            if (got < 0) {
                stream->failed = 1;
                break;
            }
            if (got == 0) {
                stream->atEnd = 1;
                break;
            }
            done += static_cast<std::size_t>(got);
        } else if (refill(stream) != 0) {
            break;
        }
    }
    return done / size;
}

int streamEof(const FileStream* stream) { return stream->atEnd; }
int streamError(const FileStream* stream) { return stream->failed; }

int streamClose(FileStream* stream) {
    if (!stream || !stream->inUse) return -1;
    dosClose(stream->handle);
    if (stream->buffer != &stream->single) farRelease(stream->buffer);
    *stream = {};
    return 0;
}

void* farAllocate(std::size_t bytes) { return pc98::machine().farHeap.allocate(bytes); }
void farRelease(void* block) { pc98::machine().farHeap.release(block); }

void exitProgram(int code) {
    closeAllStreams();
    dosExit(code);
}

int startProgram(int (*programMain)(int, char**), int argc, char** argv) {
    // The command line as DOS hands it over: names in its code page. An
    // argument that stays as it is is not copied.
    std::vector<std::string> converted(static_cast<std::size_t>(argc));
    std::vector<char*> dosArgv(argv, argv + argc);
    dosArgv.push_back(nullptr);
    for (int i = 0; i < argc; ++i) {
        if (std::optional<std::string> arg = pc98::dosArgument(argv[i])) {
            converted[i] = std::move(*arg);
            dosArgv[i] = converted[i].data();
        }
    }
    try {
        exitProgram(programMain(argc, dosArgv.data()));
    } catch (const pc98::ProgramExit& exit) {
        closeAllStreams();
        return exit.code;
    }
}
