#include "platform/dos.h"

#include "machine/machine.h"

namespace {

int callDos(pc98::Registers& regs) {
    pc98::machine().int21(regs);
    return regs.carry ? -1 : 0;
}

}  // namespace

int dosFindFirst(const char* path, std::uint16_t attributes, DosFindData* found) {
    pc98::Registers regs;
    regs.ax = 0x4E00;
    regs.cx = attributes;
    regs.dsDx = path;
    regs.esDi = found->name;
    return callDos(regs);
}

int dosFindNext(DosFindData* found) {
    pc98::Registers regs;
    regs.ax = 0x4F00;
    regs.esDi = found->name;
    return callDos(regs);
}

InterruptVector dosGetVector(std::uint8_t number) {
    pc98::Registers regs;
    regs.ax = static_cast<std::uint16_t>(0x3500 | number);
    callDos(regs);
    return regs.handler;
}

void dosSetVector(std::uint8_t number, InterruptVector handler) {
    pc98::Registers regs;
    regs.ax = static_cast<std::uint16_t>(0x2500 | number);
    regs.handler = handler;
    callDos(regs);
}

int dosReadKey() {
    pc98::Registers regs;
    regs.ax = 0x0800;
    callDos(regs);
    return regs.al();
}

void dosExit(int code) {
    pc98::Registers regs;
    regs.ax = static_cast<std::uint16_t>(0x4C00 | (code & 0xFF));
    callDos(regs);
    throw pc98::ProgramExit{code & 0xFF};  // not reached: DOS does not return from 4Ch
}
