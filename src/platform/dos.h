#pragma once
// MS-DOS services (INT 21h) the program calls.
#include <cstdint>

#include "platform/hardware.h"

constexpr std::uint16_t FIND_ORDINARY_FILES = 0;  // search attribute: no hidden, system, directories

struct DosFindData {
    char name[256];  // the name part found, as the directory spells it
};

int dosFindFirst(const char* path, std::uint16_t attributes, DosFindData* found);  // 0 or -1
int dosFindNext(DosFindData* found);                                               // 0 or -1
InterruptVector dosGetVector(std::uint8_t number);                                 // AH=35h
void dosSetVector(std::uint8_t number, InterruptVector handler);                   // AH=25h
int dosReadKey();                                                                  // AH=08h, no echo
[[noreturn]] void dosExit(int code);                                               // AH=4Ch
