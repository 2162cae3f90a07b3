#include "machine/machine.h"

#include <cstdio>

namespace pc98 {

namespace {

// INT 06h before a program hooks it: STOP acts as Ctrl+C, and DOS ends the
// program at its next call. It runs on the machine that took the interrupt.
void startupStopHandler() { machine().interrupts.requestBreak(); }

}  // namespace

Machine& detail::bindProcessMachine() {
    static Machine processMachine;
    boundMachine = &processMachine;
    return processMachine;
}

Machine::Machine() {
    console.transcript = [this](const std::uint8_t* bytes, std::size_t count) { host_->consoleOutput(bytes, count); };
    reset();
}

void Machine::reset() {
    video.reset();
    videoProbe = {};
    palette.reset();
    crt = {};
    crt.modeAL = settings.bootModeAL;
    crt.modeBH = settings.bootModeBH;
    crt.extensionPresent = settings.residentExtension;
    crt.extensionWord = settings.extensionWord;
    text.reset();
    applyTextRows();
    console.reset();
    interrupts.reset();
    interrupts.setVector(Interrupts::kStopVector, startupStopHandler);
    farHeap.reset();
    farHeap.setBudget(settings.farHeapBytes);
    files.reset();
    search.reset();
    drives.forgetListings();
    trace.clear();
    keyWaits_ = 0;
}

void Machine::setHost(MachineHost* host) { host_ = host ? host : &defaultHost_; }

void Machine::applyTextRows() { text.rows = crt.textRows(); }

void Machine::cli() {
    trace.record("cli");
    interrupts.disable();
}

void Machine::sti() {
    trace.record("sti");
    interrupts.enable();
    sampleInterrupts();  // a STOP that waited while IF was off
}

void Machine::takeInterrupts() {
    // A STOP raised again inside the handler is taken right after its IRET.
    while (interrupts.takeStop()) {
        MachineBinding onThisMachine(*this);  // the handler reaches the hardware that interrupted
        InterruptHandler handler = interrupts.vector(Interrupts::kStopVector);
        interrupts.enterHandler();
        if (handler) handler();
        interrupts.leaveHandler();
    }
}

void Machine::traceCall(const char* name, const Registers& before, const Registers* after, const char* extra) {
    if (!trace.active()) return;
    char line[512];
    int n = std::snprintf(line, sizeof line, "int %s ax=%04x bx=%04x cx=%04x dx=%04x", name, before.ax, before.bx,
                          before.cx, before.dx);
    if (extra && n > 0 && n < static_cast<int>(sizeof line))
        n += std::snprintf(line + n, sizeof line - n, " %s", extra);
    if (after && n > 0 && n < static_cast<int>(sizeof line)) {
        n += std::snprintf(line + n, sizeof line - n, " -> ax=%04x bx=%04x cx=%04x dx=%04x%s", after->ax, after->bx,
                           after->cx, after->dx, after->carry ? " cf=1" : "");
    }
    trace.record(line);
}

}  // namespace pc98
