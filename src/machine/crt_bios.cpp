#include "machine/machine.h"

namespace pc98 {

namespace {
constexpr std::uint16_t kExtensionKey = 0x5454;  // BX for the resident extension
}

// INT 18h, the CRT BIOS functions the machine knows. A STOP is taken as the
// call starts and as it returns.
void Machine::int18(Registers& r) {
    sampleInterrupts();
    const Registers before = r;
    bool returns = false;
    bool changed = false;
    switch (r.ah()) {
    case 0x0C: crt.textOn = true; changed = true; break;
    case 0x0D: crt.textOn = false; changed = true; break;
    case 0x11: crt.cursorOn = true; break;
    case 0x12: crt.cursorOn = false; break;
    case 0x18:
        if (crt.extensionPresent && r.bx == kExtensionKey) {
            if (r.al() == 0x00) r.ax = kExtensionKey;
            if (r.al() == 0x10) r.ax = crt.extensionWord;
            if (r.al() == 0x11) crt.extensionWord = r.dx;
            returns = true;
        }
        break;
    case 0x30:
        // The mode set blanks the text layer, as the real BIOS does.
        crt.modeAL = r.al();
        crt.modeBH = r.bh();
        crt.textOn = false;
        applyTextRows();
        if (console.row() >= text.rows) console.moveCursor(text.rows - 1, console.column());
        changed = true;
        break;
    case 0x31:
        r.setAl(crt.modeAL);
        r.setBh(crt.modeBH);
        returns = true;
        break;
    case 0x40: crt.graphicsOn = true; changed = true; break;
    case 0x41: crt.graphicsOn = false; changed = true; break;
    case 0x4D:
        if (r.ch() == 0x01) crt.color256 = true;
        if (r.ch() == 0x00) crt.color256 = false;
        changed = true;
        break;
    default: break;
    }
    traceCall("18", before, returns ? &r : nullptr);
    if (changed) host_->displayChanged();
    sampleInterrupts();  // as the call returns
}

}  // namespace pc98
