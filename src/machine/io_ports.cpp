#include <cstdio>

#include "machine/machine.h"

namespace pc98 {

namespace {
constexpr std::uint16_t kPicCommand = 0x00;     // master interrupt controller
constexpr std::uint16_t kGdcCommand = 0xA2;     // graphics display controller
constexpr std::uint16_t kPaletteIndex = Palette::kIndexPort;
constexpr std::uint16_t kPaletteGreen = Palette::kGreenPort;
constexpr std::uint16_t kPaletteRed = Palette::kRedPort;
constexpr std::uint16_t kPaletteBlue = Palette::kBluePort;
constexpr std::uint16_t kModeFlipFlop = 0x6A;
constexpr std::uint16_t kLineRate = 0x9A8;      // bit 0: 31 kHz
}  // namespace

void Machine::outToAnyPort(std::uint16_t port, std::uint8_t value) {
    sampleInterrupts();
    if (trace.active()) {
        char line[32];
        std::snprintf(line, sizeof line, "out %04x %02x", port, value);
        trace.record(line);
    }
    if (palette.write(port, value)) return;
    switch (port) {
    case kPicCommand:
        if (value == 0x20) interrupts.acknowledge();
        break;
    case kModeFlipFlop:
        switch (value) {
        case 0x06: crt.modeChangeAllowed = false; break;
        case 0x07: crt.modeChangeAllowed = true; break;
        case 0x20: crt.color256Selected = false; break;
        case 0x21: crt.color256Selected = true; break;
        default: break;
        }
        break;
    case kLineRate:
        crt.port9a8 = value;
        crt.lineRate31k = value & 1;
        break;
    case kGdcCommand:
        if (value == 0x0D || value == 0x0C) {
            crt.graphicsOn = value == 0x0D;
            host_->displayChanged();
        }
        break;
    default: break;
    }
}

void Machine::outEachOfEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue) {
    out(kPaletteIndex, index);
    out(kPaletteGreen, green);
    out(kPaletteRed, red);
    out(kPaletteBlue, blue);
}

std::uint8_t Machine::in(std::uint16_t port) {
    sampleInterrupts();
    std::uint8_t value = 0xFF;
    const auto& entry = palette.entries[palette.index];
    switch (port) {
    case kPaletteIndex: value = palette.index; break;
    case kPaletteGreen: value = entry.green; break;
    case kPaletteRed: value = entry.red; break;
    case kPaletteBlue: value = entry.blue; break;
    default: break;
    }
    if (trace.active()) {
        char line[32];
        std::snprintf(line, sizeof line, "in %04x %02x", port, value);
        trace.record(line);
    }
    return value;
}

}  // namespace pc98
