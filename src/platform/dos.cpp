#include "platform/dos.h"

namespace {

int callDos(BiosRegisters& regs) {
    pc98::machine().int21(regs);
    return regs.carry ? -1 : 0;
}

}  // namespace

int dosFindFirst(const char* path, std::uint16_t attributes, DosFindData* found) {
    BiosRegisters regs;
    regs.ax = 0x4E00;
    regs.cx = attributes;
    regs.dsDx = path;
    regs.esDi = found->name;
    return callDos(regs);
}

int dosFindNext(DosFindData* found) {
    BiosRegisters regs;
    regs.ax = 0x4F00;
    regs.esDi = found->name;
    return callDos(regs);
}

InterruptVector dosGetVector(std::uint8_t number) {
    BiosRegisters regs;
    regs.ax = static_cast<std::uint16_t>(0x3500 | number);
    callDos(regs);
    return regs.handler;
}

void dosSetVector(std::uint8_t number, InterruptVector handler) {
    BiosRegisters regs;
    regs.ax = static_cast<std::uint16_t>(0x2500 | number);
    regs.handler = handler;
    callDos(regs);
}

int dosReadKey() {
    BiosRegisters regs;
    regs.ax = 0x0800;
    callDos(regs);
    return regs.al();
}

void dosExit(int code) {
    BiosRegisters regs;
    regs.ax = static_cast<std::uint16_t>(0x4C00 | (code & 0xFF));
    callDos(regs);
    throw pc98::ProgramExit{code & 0xFF};  // not reached: DOS does not return from 4Ch
}
