#include <cstdio>
#include <cstring>
#include <string>

#include "machine/machine.h"

namespace pc98 {

namespace {

constexpr std::uint16_t kNoMoreFiles = 0x12;
constexpr std::size_t kFoundNameBytes = 256;  // the DTA's name field: any host name and its NUL

// A string operand for the trace: printable ASCII as is, the rest as \xNN.
std::string quoted(const void* data, std::size_t length) {
    std::string out = "\"";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

std::string quoted(const char* text) { return text ? quoted(text, std::strlen(text)) : "(null)"; }

void fail(Registers& r, std::uint16_t error) {
    r.ax = error;
    r.carry = true;
}

void copyName(void* dta, const std::string& name) {
    if (!dta) return;
    auto* out = static_cast<char*>(dta);
    std::size_t n = name.size() < kFoundNameBytes - 1 ? name.size() : kFoundNameBytes - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

}  // namespace

void Machine::checkBreak() {
    if (!interrupts.breakRequested()) return;
    interrupts.clearBreak();
    breakProgram();
}

// Ctrl+C typed ahead: DOS, about to write to the console, takes a 03h at the
// head of the key buffer and breaks; any other key stays for its read.
void Machine::checkCtrlCAhead() {
    if (host_->keyAhead() != kCtrlC) return;
    host_->readKey();
    breakOnCtrlC();
}

// As DOS does when it detects Ctrl+C: "^C" and a new line on the console,
// then INT 23h, whose default ends the program at once.
void Machine::breakOnCtrlC() {
    static constexpr std::uint8_t kEcho[] = {'^', 'C', '\r', '\n'};
    console.write(kEcho, sizeof kEcho);
    breakProgram();
}

void Machine::breakProgram() {
    trace.record("break");
    // DOS ends the program as Ctrl+C does: its memory and handles go back,
    // the display stays as the program left it.
    farHeap.reset();
    files.reset();
    interrupts.restoreFlag();
    throw ProgramExit{kBreakExitCode};
}

void Machine::writeConsole(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        Registers r;
        std::size_t piece = count > 0xFFFF ? 0xFFFF : count;
        r.ax = 0x4000;
        r.bx = 1;
        r.cx = static_cast<std::uint16_t>(piece);
        r.dsDx = bytes;
        int21(r);
        bytes += piece;
        count -= piece;
    }
}

// INT 21h. A STOP is taken as the call starts and as it returns: one
// pressed while DOS works is not left for later.
void Machine::int21(Registers& r) {
    sampleInterrupts();
    // Like DOS with BREAK ON, a pending Ctrl+C ends the program at any call.
    if (r.ah() != 0x4C) checkBreak();
    dosFunction(r);
    sampleInterrupts();
}

// The DOS functions the machine knows.
void Machine::dosFunction(Registers& r) {
    const Registers before = r;
    r.carry = false;
    switch (r.ah()) {
    case 0x08: {  // console input without echo
        ++keyWaits_;
        host_->keyWaitStarting();
        int key = host_->readKey();
        // A STOP pressed during the wait is taken as the wait ends, before
        // the program sees the key.
        sampleInterrupts();
        r.setAl(key < 0 ? 0x1A : static_cast<std::uint8_t>(key));  // Ctrl+Z at the end of input
        traceCall("21", before, &r);
        if (key == kCtrlC) breakOnCtrlC();  // console input checks what it reads for Ctrl+C
        return;
    }
    case 0x25:
        traceCall("21", before, nullptr);
        interrupts.setVector(r.al(), r.handler);
        return;
    case 0x35:
        r.handler = interrupts.vector(r.al());
        traceCall("21", before, nullptr);
        return;
    case 0x3D: {  // open
        const char* name = static_cast<const char*>(r.dsDx);
        std::string shown;
        int handle = name ? files.open(name, &shown) : -DosFiles::kFileNotFound;
        if (handle < 0) fail(r, static_cast<std::uint16_t>(-handle));
        else r.ax = static_cast<std::uint16_t>(handle);
        if (trace.active()) traceCall("21", before, &r, quoted(name).c_str());
        if (handle >= 0) host_->fileOpened(shown.c_str());
        return;
    }
    case 0x3E: {  // close
        int result = files.close(r.bx);
        if (result < 0) fail(r, static_cast<std::uint16_t>(-result));
        traceCall("21", before, r.carry ? &r : nullptr);
        return;
    }
    case 0x3F: {  // read into ES:DI (our model of DS:DX for the buffer)
        long got = files.read(r.bx, r.esDi, r.cx);
        if (got < 0) fail(r, static_cast<std::uint16_t>(-got));
        else r.ax = static_cast<std::uint16_t>(got);
        traceCall("21", before, &r);
        return;
    }
    case 0x40: {  // write: handles 1 and 2 go to the console
        const auto* bytes = static_cast<const std::uint8_t*>(r.dsDx);
        if ((r.bx == 1 || r.bx == 2) && bytes) {
            checkCtrlCAhead();  // with BREAK OFF, console output still senses Ctrl+C
            if (trace.active()) traceCall("21", before, nullptr, quoted(bytes, r.cx).c_str());
            console.write(bytes, r.cx);
            r.ax = r.cx;
        } else {
            fail(r, DosFiles::kBadHandle);
            traceCall("21", before, &r);
        }
        return;
    }
    case 0x4C:
        traceCall("21", before, nullptr);
        throw ProgramExit{r.al()};
    case 0x4E:  // find first
    case 0x4F: {  // find next
        const char* path = r.ah() == 0x4E ? static_cast<const char*>(r.dsDx) : nullptr;
        bool found = r.ah() == 0x4E ? (path && search.findFirst(path, r.cx)) : search.findNext();
        if (found) {
            copyName(r.esDi, search.foundName());
            r.ax = 0;
        } else {
            fail(r, kNoMoreFiles);
        }
        if (!trace.active()) return;
        std::string extra = path ? quoted(path) : std::string();
        if (found) {
            if (!extra.empty()) extra.push_back(' ');
            extra.append("found ").append(quoted(search.foundName().c_str()));
        }
        traceCall("21", before, &r, extra.empty() ? nullptr : extra.c_str());
        return;
    }
    default:
        fail(r, 0x01);  // invalid function
        traceCall("21", before, &r);
        return;
    }
}

// INT DCh, the DOS console extension: CL=10h AH=03h positions the cursor.
void Machine::intDC(Registers& r) {
    sampleInterrupts();
    const Registers before = r;
    if (r.cl() == 0x10 && r.ah() == 0x03) console.moveCursor(r.dh(), r.dl());
    traceCall("dc", before, nullptr);
    sampleInterrupts();
}

}  // namespace pc98
