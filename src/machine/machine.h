#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/console.h"
#include "machine/crt_state.h"
#include "machine/dos_files.h"
#include "machine/drives.h"
#include "machine/far_heap.h"
#include "machine/file_search.h"
#include "machine/interrupts.h"
#include "machine/palette.h"
#include "machine/palette_run.h"
#include "machine/registers.h"
#include "machine/text_screen.h"
#include "machine/trace.h"
#include "machine/video_memory.h"

namespace pc98 {

// What the machine asks of the world around it: keys, and the moments at
// which a person would look at the screen. The default answers for nobody.
class MachineHost {
public:
    virtual ~MachineHost() = default;
    virtual int readKey() { return -1; }       // a key byte, or -1: no key will come
    // The key at the head of the key buffer, left there; -1 when none waits.
    // Never waits: DOS looks at it while it writes to the console.
    virtual int keyAhead() { return -1; }
    virtual void keyWaitStarting() {}          // the screen is as shown during the wait
    virtual void displayChanged() {}           // a mode switch or display on/off
    virtual void consoleOutput(const std::uint8_t*, std::size_t) {}  // transcript bytes
    virtual void fileOpened(const char*) {}    // INT 21h AH=3Dh succeeded: the name, UTF-8, as a person reads it
};

// Thrown by INT 21h AH=4Ch: the guest program has ended with this code.
struct ProgramExit {
    int code;
};

// Power-on settings; reset() keeps them.
struct MachineSettings {
    std::uint8_t bootModeAL = 0x08;  // what INT 18h AH=31h reports at start
    std::uint8_t bootModeBH = 0x21;
    bool residentExtension = false;  // INT 18h AH=18h answers
    std::uint16_t extensionWord = 0;
    std::size_t farHeapBytes = FarHeap::kDefaultBudget;
};

class Machine {
public:
    static constexpr int kBreakExitCode = 130;  // Ctrl+C, or STOP before the program hooks it
    static constexpr std::uint8_t kCtrlC = 0x03;

    Machine();  // as at power-on, as reset() leaves it
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    MachineSettings settings;
    VideoMemory video;       // video_memory.cpp
    VideoProbe videoProbe;   // video_memory.h: what tests count, beside the hardware
    PlaneMemory planes;      // video_memory.h: the 16-colour planes, only ever cleared
    Palette palette;         // io_ports.cpp
    CrtState crt;            // crt_bios.cpp, io_ports.cpp
    TextScreen text;         // text_screen.h
    Console console{text};   // console.cpp
    Interrupts interrupts;   // interrupts.cpp
    FarHeap farHeap;         // far_heap.cpp
    Drives drives;           // drives.cpp: A: to Z:, kept by reset()
    DosFiles files{drives};  // dos_files.cpp
    FileSearch search{drives};  // file_search.cpp
    Trace trace;             // trace.cpp

    void reset();            // power-on state under the current settings
    void setHost(MachineHost* host);
    MachineHost& host() { return *host_; }

    // OUT: one byte to a port.
    void out(std::uint16_t port, std::uint8_t value) {
        if (portsQuiet() && palette.write(port, value)) return;
        outToAnyPort(port, value);
    }
    // Nothing traced and no interrupt waiting: a palette port's OUT is a
    // store into the palette and nothing else.
    bool portsQuiet() const { return !interrupts.attention() && !trace.active(); }
    // OUTs (`port`, `value` members) one after the other, as `out` each. An
    // untraced run of palette writes with no interrupt waiting is stores and
    // nothing else (palette_run.h): a STOP raised meanwhile is taken at the
    // next sample, as if it had come after the run.
    template <typename Write>
    void outEach(const Write* writes, int count) {
        int done = 0;
        if (portsQuiet()) done = storePaletteRun(palette, writes, count);
        for (; done < count; ++done) out(writes[done].port, writes[done].value);
    }
    // The four OUTs of one palette entry: `index` to A8h, then green, red and
    // blue to AAh, ACh and AEh, as outEach would do them.
    void outPaletteEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue) {
        if (portsQuiet()) return storePaletteEntry(palette, index, green, red, blue);
        outEachOfEntry(index, green, red, blue);
    }
    void outToAnyPort(std::uint16_t port, std::uint8_t value);  // io_ports.cpp
    std::uint8_t in(std::uint16_t port);

    // The program's stores into the bank register at E0004h and the
    // 256-colour window at A8000h, each counted in videoProbe.
    void storeBank(std::uint16_t bank) {
        video.storeBank(bank);
        ++videoProbe.bankStores;
    }
    void storeWindow8(std::uint16_t place, std::uint8_t value) {
        video.store8(place, value);
        countWindowStores(1);
    }
    void storeWindow16(std::uint16_t place, std::uint16_t value) {
        video.store16(place, value);
        countWindowStores(1);
    }
    void storeWindow32(std::uint16_t place, std::uint32_t value) {
        video.store32(place, value);
        countWindowStores(1);
    }
    // `count` dwords from `groups` to consecutive places of `bank`, each
    // after its own store of the bank (VideoMemory::storeRun).
    void storeGroupRun(std::uint16_t bank, std::uint16_t place, const std::uint8_t* groups, std::size_t count) {
        videoProbe.bankStores += count;
        videoProbe.windowStores += count;
        if (bank >= kBankCount) videoProbe.droppedStores += count;
        video.storeRun(bank, place, groups, count, 4);
    }
    // `count` bytes the program writes itself, each after its own store of
    // `bank` (VideoMemory::openRun): how many fit, and where.
    std::size_t openPixelRun(std::uint16_t bank, std::uint16_t place, std::size_t count, std::uint8_t** at) {
        const std::size_t length = video.openRun(bank, place, count, at);
        videoProbe.bankStores += count;
        countWindowStores(count);
        return length;
    }
    // REP STOSW in the bank last stored.
    void fillWindowWords(std::uint16_t place, std::uint16_t value, std::size_t count) {
        video.fillWords(place, value, count);
        countWindowStores(count);
    }
    // The run-time's fill of the four 16-colour planes with zero, which
    // they hold already (PlaneMemory).
    void clearPlanes() { ++videoProbe.planeClears; }
    void int18(Registers& r);                          // crt_bios.cpp
    void int21(Registers& r);                          // dos.cpp
    void intDC(Registers& r);                          // dos.cpp
    void cli();
    void sti();

    // Console output through DOS (handle 1), traced as one call.
    void writeConsole(const std::uint8_t* bytes, std::size_t count);

    std::uint64_t keyWaits() const { return keyWaits_; }

    // Where a CPU would look at its interrupt lines between two
    // instructions: each port access, the start and the return of each BIOS
    // and DOS call, STI, and the end of a key wait. A raised STOP is taken here, on the thread that runs the
    // guest, through the current vector.
    void sampleInterrupts() {
        if (interrupts.attention()) takeInterrupts();
    }

private:
    // An entry's four OUTs one by one, when traced or an interrupt waits.
    [[gnu::cold]] void outEachOfEntry(std::uint8_t index, std::uint8_t green, std::uint8_t red, std::uint8_t blue);  // io_ports.cpp
    void countWindowStores(std::uint64_t count) {
        videoProbe.windowStores += count;
        if (!video.windowMapped()) videoProbe.droppedStores += count;
    }
    void takeInterrupts();
    void traceCall(const char* name, const Registers& before, const Registers* after, const char* extra = nullptr);
    void checkBreak();
    void checkCtrlCAhead();     // dos.cpp: before console output
    [[noreturn]] void breakOnCtrlC();  // dos.cpp
    [[noreturn]] void breakProgram();  // dos.cpp: the process ends as a break ends it
    void dosFunction(Registers& r);  // dos.cpp: INT 21h between its two samples
    void applyTextRows();

    MachineHost defaultHost_;
    MachineHost* host_ = &defaultHost_;
    std::uint64_t keyWaits_ = 0;
};

namespace detail {
inline constinit thread_local Machine* boundMachine = nullptr;
[[gnu::cold]] Machine& bindProcessMachine();  // the process's default machine, bound to this thread from then on
}  // namespace detail

// The machine of the calling thread: the one bound to it, else the
// process's default machine. The program reaches its hardware through this.
inline Machine& machine() {
    if (Machine* bound = detail::boundMachine) [[likely]] return *bound;
    return detail::bindProcessMachine();
}

// Binds a machine to the calling thread for the binding's lifetime; the
// one bound before comes back at its end.
class MachineBinding {
public:
    explicit MachineBinding(Machine& machine) : previous_(detail::boundMachine) { detail::boundMachine = &machine; }
    ~MachineBinding() { detail::boundMachine = previous_; }
    MachineBinding(const MachineBinding&) = delete;
    MachineBinding& operator=(const MachineBinding&) = delete;

private:
    Machine* previous_;
};

}  // namespace pc98
