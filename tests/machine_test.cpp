// The emulated PC-9821 read back through its state: video memory and bank
// register, palette ports, CRT BIOS, mode ports, interrupts, far heap, DOS
// files and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "machine/machine.h"
#include "machine_host_recorder.h"

namespace {

using pc98::machine;
using pc98::Registers;

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine().settings = {};
        machine().reset();
        machine().trace.keepInMemory(true);
    }
    void TearDown() override {
        machine().trace.keepInMemory(false);
        machine().setHost(nullptr);
        machine().settings = {};
        machine().reset();
    }
    static Registers regs(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        return r;
    }
    static std::vector<std::string> trace() { return machine().trace.lines(); }
};

TEST_F(MachineTest, BankRegisterPicksTheWindowsBank) {
    auto& video = machine().video;
    struct Case { std::uint16_t bank, place; std::size_t offset; };
    for (Case c : {Case{0, 0x7fff, 0x7fff}, Case{1, 0x0000, 0x8000}, Case{7, 0x67ff, 255999}, Case{15, 0x7fff, 524287}}) {
        video.storeBank(c.bank);
        video.store8(c.place, 0xA5);
        EXPECT_EQ(video.at(c.offset), 0xA5) << "bank " << c.bank;
    }
    video.storeBank(9);
    video.store32(0x2ffc, 0x44332211);
    EXPECT_EQ(video.at(9 * 0x8000 + 0x2ffc), 0x11);
    EXPECT_EQ(video.at(9 * 0x8000 + 0x2fff), 0x44);
}

// Whatever way a bank was written, clearing all 16 and reset() leave it
// zero, the next one where a store spills over, the slack and the sink too.
TEST_F(MachineTest, EveryStoreLeavesItsBankToBeZeroedAgain) {
    auto& video = machine().video;
    auto zeroEveryBank = [&] {
        for (std::uint16_t bank = 0; bank < pc98::kBankCount; ++bank) {
            video.storeBank(bank);
            video.fillWords(0, 0, pc98::kBankBytes / 2);
        }
    };
    const std::uint8_t colour[4] = {1, 2, 3, 4};
    std::uint8_t* at = nullptr;
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"byte", [&] { video.storeBank(5); video.store8(0x10, 9); }},
        {"dword spilling into the next bank", [&] { video.storeBank(3); video.store32(0x7ffd, 0x04030201); }},
        {"word spilling past bank 15", [&] { video.storeBank(15); video.store16(0x7fff, 0x0201); }},
        {"run of groups", [&] { video.storeRun(6, 0x100, colour, 1, 4); }},
        {"run written in place", [&] { video.openRun(2, 0x7ffe, 2, &at); at[0] = at[1] = 7; }},
        {"fill of one bank", [&] { video.storeBank(12); video.fillWords(0x20, 0x0101, 4); }},
        {"poke", [&] { video.poke(11 * 0x8000 + 5, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine().reset();
        zeroEveryBank();
        c.write();
        zeroEveryBank();
        for (std::size_t i = 0; i < pc98::kVideoBytes; ++i) ASSERT_EQ(video.contents()[i], 0) << "offset " << i;
        c.write();
        machine().reset();  // the slack behind bank 15 as well
        for (std::size_t i = 0; i < pc98::kVideoBytes + pc98::kWindowSlack; ++i)
            ASSERT_EQ(video.contents()[i], 0) << "offset " << i << " after reset";
    }
    // Stores through banks above 15 land in the sink, which reset() zeroes.
    video.storeBank(17);
    video.store8(0x40, 9);
    machine().reset();
    EXPECT_EQ(video.sinkContents()[0x40], 0);
}

// A bank cleared whole, then written in part: zero wherever the stores
// after the clear do not reach.
TEST_F(MachineTest, AClearedBankReadsZeroWhereNothingWroteAfterTheClear) {
    auto& video = machine().video;
    std::vector<std::uint8_t> expected;
    auto run = [&](std::uint16_t bank, std::uint16_t place, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(place + i + 1);
        video.storeRun(bank, place, bytes.data(), count, 1);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + bank * 0x8000 + place);
    };
    auto byte = [&](std::uint16_t bank, std::uint16_t place, std::uint8_t value) {
        video.storeBank(bank);
        video.store8(place, value);
        expected[bank * 0x8000 + place] = value;
    };
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"rows upwards, each touching the last", [&] { run(4, 0x7d80, 0x280); run(4, 0x7b00, 0x280); run(4, 0x7a00, 0x100); }},
        {"a run apart from the first", [&] { run(4, 0x200, 64); run(4, 0x1000, 64); run(4, 0x240, 8); }},
        {"a row's start below the rows drawn, then the rest", [&] { run(5, 0x7d80, 0x280); run(5, 0x7b00, 0x50); run(5, 0x7b50, 0x230); run(5, 0x7a00, 0x100); }},
        {"three runs apart", [&] { run(6, 0x100, 16); run(6, 0x2000, 16); run(6, 0x5000, 16); run(6, 0x110, 16); }},
        {"a byte after a run", [&] { run(7, 0x200, 64); byte(7, 0x7000, 5); }},
        {"a run written in place", [&] {
             std::uint8_t* at = nullptr;
             std::size_t n = video.openRun(9, 0x7ff0, 0x20, &at);
             for (std::size_t i = 0; i < n; ++i) at[i] = expected[9 * 0x8000 + 0x7ff0 + i] = 0x33;
         }},
        {"a coloured fill after a run", [&] {
             run(2, 0x100, 16);
             video.storeBank(2);
             video.fillWords(0x4000, 0x0505, 8);
             std::fill_n(expected.begin() + 2 * 0x8000 + 0x4000, 16, 5);
         }},
        {"a word spilling into the next cleared bank", [&] {
             byte(3, 0, 9);  // bank 3 zeroed now, bank 4 still owed
             video.storeBank(3);
             video.store16(0x7fff, 0x0201);
             expected[3 * 0x8000 + 0x7fff] = 1;
             expected[4 * 0x8000] = 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video.fill(0xa5);
        for (std::uint16_t bank = 0; bank < pc98::kBankCount; ++bank) {
            video.storeBank(bank);
            video.fillWords(0, 0, pc98::kBankBytes / 2);
        }
        expected.assign(pc98::kVideoBytes, 0);
        c.write();
        const auto& got = video.contents();
        for (std::size_t i = 0; i < pc98::kVideoBytes; ++i) ASSERT_EQ(got[i], expected[i]) << "offset " << i;
    }
}

TEST_F(MachineTest, StoresThroughBanksAboveFifteenAreDropped) {
    auto& video = machine().video;
    for (std::uint16_t bank : {16, 17, 18, 0xffff}) {
        video.storeBank(bank);
        video.store8(0x1234, 0x77);
        video.store32(0x0000, 0xffffffff);
    }
    for (std::size_t i = 0; i < pc98::kVideoBytes; ++i) ASSERT_EQ(video.at(i), 0) << "offset " << i;
    for (std::size_t i = 0; i < pc98::kWindowSlack; ++i) ASSERT_EQ(video.contents()[pc98::kVideoBytes + i], 0);
    EXPECT_EQ(video.bankRegister, 0xffff);
}

TEST_F(MachineTest, PaletteRoundTripsThroughItsPorts) {
    auto& m = machine();
    m.out(0xA8, 5);
    m.out(0xAA, 10);
    m.out(0xAC, 20);
    m.out(0xAE, 30);
    EXPECT_EQ(m.palette.entries[5].green, 10);
    EXPECT_EQ(m.palette.entries[5].red, 20);
    EXPECT_EQ(m.palette.entries[5].blue, 30);
    m.out(0xA8, 6);
    m.out(0xA8, 5);  // no auto-increment: the index stays where it was put
    EXPECT_EQ(m.in(0xAE), 30);
    EXPECT_EQ(m.in(0xAC), 20);
    EXPECT_EQ(m.in(0xAA), 10);
    EXPECT_EQ(trace(), (std::vector<std::string>{"out 00a8 05", "out 00aa 0a", "out 00ac 14", "out 00ae 1e",
                                                 "out 00a8 06", "out 00a8 05", "in 00ae 1e", "in 00ac 14",
                                                 "in 00aa 0a"}));
}

TEST_F(MachineTest, StartsBlack) {
    for (const auto& e : machine().palette.entries) EXPECT_EQ(e.green + e.red + e.blue, 0);
    EXPECT_FALSE(machine().crt.color256);
    EXPECT_TRUE(machine().crt.textOn);
}

TEST_F(MachineTest, CrtBiosModesAndTheirReadBack) {
    auto& m = machine();
    Registers r = regs(0x3100);
    m.int18(r);
    EXPECT_EQ(r.al(), 0x08);
    EXPECT_EQ(r.bh(), 0x21);

    r = regs(0x300C, 0x3200);
    m.int18(r);
    EXPECT_EQ(m.crt.lines(), 480);
    EXPECT_EQ(m.text.rows, 30);
    EXPECT_FALSE(m.crt.textOn) << "the mode set turns the text layer off";
    r = regs(0x3100);
    m.int18(r);
    EXPECT_EQ(r.al(), 0x0C);
    EXPECT_EQ(r.bh(), 0x32);

    r = regs(0x4D00, 0, 0x0100);
    m.int18(r);
    EXPECT_TRUE(m.crt.color256);
    r = regs(0x0C00);
    m.int18(r);
    EXPECT_TRUE(m.crt.textOn);
    r = regs(0x4000);
    m.int18(r);
    EXPECT_TRUE(m.crt.graphicsOn);
    r = regs(0x4100);
    m.int18(r);
    EXPECT_FALSE(m.crt.graphicsOn);
    r = regs(0x1200);
    m.int18(r);
    EXPECT_FALSE(m.crt.cursorOn);
    r = regs(0x1100);
    m.int18(r);
    EXPECT_TRUE(m.crt.cursorOn);
    r = regs(0x4D00, 0, 0x0000);
    m.int18(r);
    EXPECT_FALSE(m.crt.color256);

    const auto& lines = trace();
    EXPECT_EQ(lines.front(), "int 18 ax=3100 bx=0000 cx=0000 dx=0000 -> ax=3108 bx=2100 cx=0000 dx=0000");
    EXPECT_EQ(lines[1], "int 18 ax=300c bx=3200 cx=0000 dx=0000");
}

TEST_F(MachineTest, BootModeIsASetting) {
    machine().settings.bootModeAL = 0x0C;
    machine().settings.bootModeBH = 0x32;
    machine().reset();
    Registers r = regs(0x3100);
    machine().int18(r);
    EXPECT_EQ(r.ax & 0xff, 0x0C);
    EXPECT_EQ(r.bx >> 8, 0x32);
}

TEST_F(MachineTest, ResidentExtensionAnswersOnlyWhenPresent) {
    Registers r = regs(0x1800, 0x5454);
    machine().int18(r);
    EXPECT_EQ(r.ax, 0x1800) << "no extension: AX comes back unchanged";

    machine().settings.residentExtension = true;
    machine().settings.extensionWord = 0xBEEF;
    machine().reset();
    r = regs(0x1800, 0x5454);
    machine().int18(r);
    EXPECT_EQ(r.ax, 0x5454);
    r = regs(0x1810, 0x5454);
    machine().int18(r);
    EXPECT_EQ(r.ax, 0xBEEF);
    r = regs(0x1811, 0x5454, 0, 0x1234);
    machine().int18(r);
    EXPECT_EQ(machine().crt.extensionWord, 0x1234);
    r = regs(0x1800, 0x0000);
    machine().int18(r);
    EXPECT_EQ(r.ax, 0x1800) << "only BX=5454h reaches it";
}

TEST_F(MachineTest, ModePortsAreRecorded) {
    auto& m = machine();
    m.out(0x6A, 0x07);
    m.out(0x6A, 0x21);
    m.out(0x9A8, 0x01);
    m.out(0xA2, 0x0D);
    EXPECT_TRUE(m.crt.modeChangeAllowed);
    EXPECT_TRUE(m.crt.color256Selected);
    EXPECT_TRUE(m.crt.lineRate31k);
    EXPECT_TRUE(m.crt.graphicsOn);
    m.out(0xA2, 0x0C);
    EXPECT_FALSE(m.crt.graphicsOn);
    m.out(0x00, 0x20);
    EXPECT_EQ(m.interrupts.endOfInterrupts(), 1u);
    EXPECT_EQ(trace().back(), "out 0000 20");
}

// The program's STOP handler of a test: flags and acknowledges, nothing more.
int stopsSeen = 0;
void testStopHandler() {
    ++stopsSeen;
    machine().out(0x00, 0x20);
}

TEST_F(MachineTest, StopIsDeliveredOnlyWithInterruptsEnabled) {
    stopsSeen = 0;
    auto& m = machine();
    m.interrupts.setVector(0x06, testStopHandler);
    m.cli();
    m.interrupts.raiseStop();
    EXPECT_EQ(stopsSeen, 0);
    EXPECT_TRUE(m.interrupts.stopWaiting());
    m.out(0xA8, 1);
    m.sti();
    EXPECT_EQ(stopsSeen, 1) << "the waiting STOP arrives with STI";
    m.interrupts.raiseStop();
    EXPECT_EQ(stopsSeen, 1) << "the line waits for the CPU to look at it";
    m.out(0xA8, 2);
    EXPECT_EQ(stopsSeen, 2);
    EXPECT_EQ(m.interrupts.endOfInterrupts(), 2u);
    EXPECT_EQ(trace(), (std::vector<std::string>{"cli", "out 00a8 01", "sti", "out 0000 20", "out 0000 20",
                                                 "out 00a8 02"}));
}

TEST_F(MachineTest, EachPortAccessBiosAndDosCallAndStiTakesTheStop) {
    auto& m = machine();
    m.trace.keepInMemory(false);  // the palette ports' fast path too
    m.interrupts.setVector(0x06, testStopHandler);
    struct Case {
        const char* step;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a palette port", [&] { m.out(0xA8, 3); }},
        {"a mode port", [&] { m.out(0x6A, 0x07); }},
        {"a port read", [&] { m.in(0xAA); }},
        {"INT 18h", [&] { Registers r = regs(0x3100); m.int18(r); }},
        {"INT DCh", [&] { Registers r = regs(0x0300, 0, 0x0010); m.intDC(r); }},
        {"INT 21h", [&] { Registers r = regs(0x3506); m.int21(r); }},
        {"STI", [&] { m.sti(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        stopsSeen = 0;
        m.interrupts.raiseStop();
        EXPECT_EQ(stopsSeen, 0);
        c.run();
        EXPECT_EQ(stopsSeen, 1);
        EXPECT_FALSE(m.interrupts.stopWaiting());
        EXPECT_TRUE(m.interrupts.enabled()) << "IRET puts IF back";
        EXPECT_FALSE(m.interrupts.inHandler());
    }
    stopsSeen = 0;
    m.interrupts.raiseStop();
    m.cli();
    Registers r = regs(0x3506);
    m.int21(r);
    m.out(0x6A, 0x06);
    EXPECT_EQ(stopsSeen, 0) << "IF off: the STOP waits";
    m.sti();
    EXPECT_EQ(stopsSeen, 1);
}

// A STOP pressed while the machine is inside a call (here: while the host
// does its part of it) is taken before the call returns to the program.
TEST_F(MachineTest, AStopDuringACallIsTakenBeforeItReturns) {
    fixture::MachineHostRecorder host;
    host.otherKey = 'k';
    host.atKey = [] { machine().interrupts.raiseStop(); };
    host.atOutput = [](const std::string&) { machine().interrupts.raiseStop(); };
    host.atDisplayChange = [] { machine().interrupts.raiseStop(); };
    auto& m = machine();
    m.setHost(&host);
    m.interrupts.setVector(0x06, testStopHandler);
    stopsSeen = 0;
    Registers r = regs(0x0800);
    m.int21(r);
    EXPECT_EQ(r.al(), 'k');
    EXPECT_EQ(stopsSeen, 1) << "a key wait";
    EXPECT_EQ(trace(), (std::vector<std::string>{"out 0000 20", "int 21 ax=0800 bx=0000 cx=0000 dx=0000 -> ax=086b "
                                                                "bx=0000 cx=0000 dx=0000"}))
        << "taken as the wait ends, before the program has the key";
    const std::uint8_t text[] = {'x'};
    m.writeConsole(text, 1);
    EXPECT_EQ(stopsSeen, 2) << "console output";
    r = regs(0x4D00, 0, 0x0100);
    m.int18(r);
    EXPECT_EQ(stopsSeen, 3) << "a display change";
}

// Raised again inside the handler, the STOP is taken once more right after
// the handler returns; inside, IF is off.
int stopsAgain = 0;
void stopHandlerThatPressesAgain() {
    EXPECT_FALSE(machine().interrupts.enabled());
    EXPECT_TRUE(machine().interrupts.inHandler());
    if (++stopsAgain == 1) machine().interrupts.raiseStop();
    machine().out(0x00, 0x20);
}

TEST_F(MachineTest, AStopRaisedInTheHandlerComesAfterItsReturn) {
    auto& m = machine();
    m.interrupts.setVector(0x06, stopHandlerThatPressesAgain);
    stopsAgain = 0;
    m.interrupts.raiseStop();
    m.out(0xA8, 1);
    EXPECT_EQ(stopsAgain, 2);
    EXPECT_EQ(m.interrupts.stopsDelivered(), 2u);
    EXPECT_EQ(trace(), (std::vector<std::string>{"out 0000 20", "out 0000 20", "out 00a8 01"}));
}

TEST_F(MachineTest, StopBeforeTheProgramHooksItEndsAtTheNextDosCall) {
    machine().interrupts.raiseStop();
    Registers r = regs(0x3500 | 0x06);
    try {
        machine().int21(r);
        FAIL() << "DOS went on after the STOP key";
    } catch (const pc98::ProgramExit& exit) {
        EXPECT_EQ(exit.code, pc98::Machine::kBreakExitCode);
    }
}

TEST_F(MachineTest, FarHeapKeepsToItsBudget) {
    auto& heap = machine().farHeap;
    heap.setBudget(30016);
    void* one = heap.allocate(30016);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(heap.allocate(1), nullptr);
    heap.release(one);
    EXPECT_EQ(heap.used(), 0u);
    EXPECT_NE(heap.allocate(30000), nullptr);
    heap.setBudget(0);
    heap.reset();
    EXPECT_EQ(heap.allocate(16), nullptr);
}

struct TempDir {
    std::filesystem::path path;
    std::filesystem::path previous = std::filesystem::current_path();
    TempDir() {
        std::string name = ::testing::TempDir() + "pixvu-machine-XXXXXX";
        path = mkdtemp(name.data());
        std::filesystem::current_path(path);
    }
    ~TempDir() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

// Short reads go through the handle's buffer and long ones straight to the
// caller: any mix of lengths must deliver the file in order, and then nothing.
TEST_F(MachineTest, DosReadsOfAnyLengthsDeliverTheFileInOrder) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = fixture::randomBytes(20000, 7);
    dir.write("data.bin", std::string(bytes.begin(), bytes.end()));
    const std::vector<std::vector<std::size_t>> plans = {
        {512, 512, 512, 29542},
        {1, 4095, 1, 4096, 4097, 3, 100, 30000},
        {4095, 4095, 4095, 4095, 4095, 4095},
        {19999, 1, 1},
        {30000},
    };
    auto& files = machine().files;
    for (const auto& plan : plans) {
        int handle = files.open((dir.path / "data.bin").string());
        ASSERT_GE(handle, 0);
        std::vector<std::uint8_t> got;
        for (std::size_t length : plan) {
            std::vector<std::uint8_t> piece(length);
            long n = files.read(handle, piece.data(), length);
            ASSERT_GE(n, 0);
            EXPECT_EQ(static_cast<std::size_t>(n), std::min(length, bytes.size() - got.size()));
            got.insert(got.end(), piece.begin(), piece.begin() + n);
        }
        EXPECT_EQ(got, bytes) << "plan starting " << plan[0];
        std::uint8_t one = 0;
        EXPECT_EQ(files.read(handle, &one, 1), 0);
        EXPECT_EQ(files.close(handle), 0);
    }
}

// Ctrl+C is the key 03h: console input that reads it, and console output
// that finds it at the head of the key buffer, echo "^C" and end the program
// as INT 23h's default does, taking its far memory and handles back.
TEST_F(MachineTest, CtrlCInTheKeyBufferBreaksTheProgramAtConsoleInputAndOutput) {
    TempDir dir;
    dir.write("A.BMP", "BM");
    const std::uint8_t text[] = {'h', 'i'};
    struct Case {
        const char* step;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"AH=08h reads it", [&] { Registers r = regs(0x0800); machine().int21(r); }},
        {"a console write on handle 1", [&] { machine().writeConsole(text, 2); }},
        {"a console write on handle 2",
         [&] { Registers r = regs(0x4000, 2, 2); r.dsDx = text; machine().int21(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        machine().reset();
        fixture::MachineHostRecorder host;
        host.keys = {0x03, 'x'};
        machine().setHost(&host);
        ASSERT_NE(machine().farHeap.allocate(1000), nullptr);
        Registers r = regs(0x3D00);
        r.dsDx = "A.BMP";
        machine().int21(r);
        ASSERT_FALSE(r.carry);
        try {
            c.run();
            FAIL() << "the program went on after Ctrl+C";
        } catch (const pc98::ProgramExit& exit) {
            EXPECT_EQ(exit.code, pc98::Machine::kBreakExitCode);
        }
        EXPECT_EQ(host.transcript, "^C\r\n") << "the break is echoed, and what was to be written is not";
        EXPECT_EQ(host.keys, std::deque<int>{'x'}) << "the break takes its 03h only";
        EXPECT_EQ(machine().farHeap.used(), 0u);
        EXPECT_EQ(machine().files.openCount(), 0);
        EXPECT_EQ(trace().back(), "break");
        machine().setHost(nullptr);
    }
}

TEST_F(MachineTest, AnotherKeyAtTheHeadOfTheBufferStaysThroughConsoleOutput) {
    fixture::MachineHostRecorder host;
    host.keys = {'a', 0x03};
    machine().setHost(&host);
    const std::uint8_t text[] = {'o', 'k'};
    machine().writeConsole(text, 2);
    EXPECT_EQ(host.transcript, "ok");
    EXPECT_EQ(host.keys, (std::deque<int>{'a', 0x03})) << "DOS looks only at the head";
    Registers r = regs(0x0800);
    machine().int21(r);
    EXPECT_EQ(r.al(), 'a');
    EXPECT_THROW(machine().writeConsole(text, 2), pc98::ProgramExit) << "now 03h is at the head";
}

TEST_F(MachineTest, DosOpensByDosNameAndReads) {
    TempDir dir;
    dir.write("pics/cat.bmp", "BM0123456789");
    std::filesystem::create_directory(dir.path / "folder.bmp");
    auto& m = machine();
    Registers r = regs(0x3D00);
    r.dsDx = "PICS\\CAT.BMP";
    m.int21(r);
    ASSERT_FALSE(r.carry);
    std::uint16_t handle = r.ax;
    char buffer[16] = {};
    r = regs(0x3F00, handle, 10);
    r.esDi = buffer;
    m.int21(r);
    EXPECT_EQ(r.ax, 10);
    EXPECT_EQ(std::string(buffer, 10), "BM01234567");
    r = regs(0x3F00, handle, 10);
    r.esDi = buffer;
    m.int21(r);
    EXPECT_EQ(r.ax, 2);
    // A handle reads the file as long as it was at the open.
    std::ofstream(dir.path / "pics/cat.bmp", std::ios::binary | std::ios::app) << "more";
    r = regs(0x3F00, handle, 10);
    r.esDi = buffer;
    m.int21(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0);
    r = regs(0x3E00, handle);
    m.int21(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(m.files.openCount(), 0);

    for (const char* name : {"FOLDER.BMP", "NONE.BMP"}) {
        r = regs(0x3D00);
        r.dsDx = name;
        m.int21(r);
        EXPECT_TRUE(r.carry) << name;
        EXPECT_EQ(r.ax, 2) << name;
    }
    EXPECT_EQ(trace().front(),
              "int 21 ax=3d00 bx=0000 cx=0000 dx=0000 \"PICS\\x5cCAT.BMP\" -> ax=0005 bx=0000 cx=0000 dx=0000");
}

TEST_F(MachineTest, DosFindFirstAndNextReportHostNames) {
    TempDir dir;
    dir.write("b.bmp", "x");
    dir.write("A.BMP", "x");
    dir.write(".hidden.bmp", "x");
    std::filesystem::create_directory(dir.path / "dir.bmp");
    char found[256] = {};
    Registers r = regs(0x4E00);
    r.dsDx = "*.bmp";
    r.esDi = found;
    machine().int21(r);
    ASSERT_FALSE(r.carry);
    EXPECT_STREQ(found, "A.BMP");
    r = regs(0x4F00);
    r.esDi = found;
    machine().int21(r);
    ASSERT_FALSE(r.carry);
    EXPECT_STREQ(found, "b.bmp");
    r = regs(0x4F00);
    r.esDi = found;
    machine().int21(r);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x12);
}

TEST_F(MachineTest, VectorsKeysAndExit) {
    fixture::MachineHostRecorder host;
    host.keys = {'q'};
    auto& m = machine();
    m.setHost(&host);
    Registers r = regs(0x2506);
    r.handler = testStopHandler;
    m.int21(r);
    r = regs(0x3506);
    m.int21(r);
    EXPECT_EQ(r.handler, testStopHandler);
    r = regs(0x0800);
    m.int21(r);
    EXPECT_EQ(r.al(), 'q');
    r = regs(0x0800);
    m.int21(r);
    EXPECT_EQ(r.al(), 0x1A) << "no more keys: the wait goes on at once";
    EXPECT_EQ(host.keyWaits, 2);
    r = regs(0x4C03);
    EXPECT_THROW(
        {
            try {
                m.int21(r);
            } catch (const pc98::ProgramExit& e) {
                EXPECT_EQ(e.code, 3);
                throw;
            }
        },
        pc98::ProgramExit);
}

TEST_F(MachineTest, ConsoleCursorThroughIntDC) {
    Registers r = regs(0x0300, 0, 0x0010, 0x0435);
    machine().intDC(r);
    EXPECT_EQ(machine().console.row(), 4);
    EXPECT_EQ(machine().console.column(), 0x35);
    EXPECT_EQ(trace().back(), "int dc ax=0300 bx=0000 cx=0010 dx=0435");
}

TEST_F(MachineTest, TraceLinesFromTheStopHandlerKeepTheirPlace) {
    machine().interrupts.setVector(0x06, testStopHandler);
    machine().out(0xA8, 1);
    machine().interrupts.raiseStop();
    machine().out(0xA8, 2);
    EXPECT_EQ(trace(), (std::vector<std::string>{"out 00a8 01", "out 0000 20", "out 00a8 02"}));
}

TEST_F(MachineTest, ResetPutsEverythingBack) {
    auto& m = machine();
    m.video.storeBank(3);
    m.video.store8(5, 9);
    m.out(0xA8, 2);
    m.out(0xAA, 99);
    Registers r = regs(0x4D00, 0, 0x0100);
    m.int18(r);
    m.cli();
    m.interrupts.raiseStop();
    m.reset();
    EXPECT_EQ(m.video.at(3 * 0x8000 + 5), 0);
    EXPECT_EQ(m.video.bankRegister, 0);
    EXPECT_EQ(m.palette.entries[2].green, 0);
    EXPECT_FALSE(m.crt.color256);
    EXPECT_TRUE(m.trace.lines().empty());
    EXPECT_FALSE(m.interrupts.stopWaiting());
    EXPECT_TRUE(m.interrupts.enabled());
}

// Storage that held something else before: a machine built in it starts
// from power-on all the same.
struct DirtyStorage {
    static constexpr std::align_val_t kAlign{alignof(pc98::Machine)};
    void* bytes = ::operator new(sizeof(pc98::Machine), kAlign);
    DirtyStorage() { std::memset(bytes, 0xA5, sizeof(pc98::Machine)); }
    ~DirtyStorage() { ::operator delete(bytes, kAlign); }
};

TEST_F(MachineTest, AMachineOfItsOwnIsAsAtPowerOnAndTakesItsOwnStop) {
    DirtyStorage storage;
    struct Destroy {
        void operator()(pc98::Machine* m) const { m->~Machine(); }
    };
    const std::unique_ptr<pc98::Machine, Destroy> own(new (storage.bytes) pc98::Machine);
    const pc98::Machine& reset = machine();
    EXPECT_NE(own.get(), &reset);
    const auto& video = own->video.contents();
    EXPECT_TRUE(std::all_of(video.begin(), video.end(), [](std::uint8_t b) { return b == 0; }));
    const auto& sink = own->video.sinkContents();
    EXPECT_TRUE(std::all_of(sink.begin(), sink.end(), [](std::uint8_t b) { return b == 0; }));
    for (int i = 0; i < pc98::PlaneMemory::kPlanes; ++i) {
        const auto plane = own->planes.plane(i);
        EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(own->videoProbe.planeClears, 0u);
    EXPECT_EQ(own->palette.entries[7].red, 0);
    EXPECT_EQ(own->crt.modeAL, reset.crt.modeAL);
    EXPECT_EQ(own->crt.modeBH, reset.crt.modeBH);
    EXPECT_EQ(own->crt.textOn, reset.crt.textOn);
    EXPECT_EQ(own->text.rows, reset.text.rows);
    EXPECT_EQ(own->interrupts.vector(0x06), reset.interrupts.vector(0x06)) << "DOS's own STOP handler";
    EXPECT_TRUE(own->interrupts.enabled());
    EXPECT_EQ(own->farHeap.used(), 0u);

    // Unbound, its STOP still reaches its own start-up handler: the handler
    // runs on the machine that took the interrupt.
    own->interrupts.raiseStop();
    Registers r = regs(0x3506);
    EXPECT_THROW(own->int21(r), pc98::ProgramExit);
    EXPECT_FALSE(machine().interrupts.breakRequested());
    r = regs(0x3506);
    EXPECT_NO_THROW(machine().int21(r));
}

TEST(MachineBindingTest, TheBoundMachineAnswersOnItsThreadAndTheDefaultElsewhere) {
    pc98::Machine* const processDefault = &machine();
    const auto first = std::make_unique<pc98::Machine>();
    const auto second = std::make_unique<pc98::Machine>();
    {
        pc98::MachineBinding bindFirst(*first);
        EXPECT_EQ(&machine(), first.get());
        {
            pc98::MachineBinding bindSecond(*second);
            EXPECT_EQ(&machine(), second.get());
        }
        EXPECT_EQ(&machine(), first.get());
        pc98::Machine* elsewhere = nullptr;
        std::thread([&] { elsewhere = &machine(); }).join();
        EXPECT_EQ(elsewhere, processDefault) << "a thread that bound none";
    }
    EXPECT_EQ(&machine(), processDefault);
}

// Two machines, each run from a thread of its own at the same time. The
// second holds its STOP handler open until the first has done its writes.
std::atomic<bool> secondInHandler{false};
std::atomic<bool> firstDone{false};
std::atomic<int> firstStops{0};
std::atomic<int> secondStops{0};
std::atomic<pc98::Machine*> firstHandlerRanOn{nullptr};

bool waitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

void firstStopHandler() {
    firstStops.fetch_add(1);
    firstHandlerRanOn.store(&machine());
    machine().out(0x00, 0x20);
}

void secondStopHandler() {
    secondStops.fetch_add(1);
    secondInHandler.store(true);
    EXPECT_TRUE(waitFor(firstDone));
    machine().out(0x00, 0x20);
}

TEST(MachineThreadsTest, OneInItsStopHandlerNeitherTakesTheOthersStopNorDropsItsWrites) {
    secondInHandler = false;
    firstDone = false;
    firstStops = 0;
    secondStops = 0;
    firstHandlerRanOn = nullptr;
    const auto first = std::make_unique<pc98::Machine>();
    const auto second = std::make_unique<pc98::Machine>();
    first->trace.keepInMemory(true);

    std::thread secondThread([&] {
        pc98::MachineBinding bind(*second);
        machine().interrupts.setVector(0x06, secondStopHandler);
        machine().interrupts.raiseStop();
        machine().out(0x6A, 0x07);  // taken before this write, which lands after the handler
        EXPECT_TRUE(machine().crt.modeChangeAllowed);
    });
    std::thread firstThread([&] {
        pc98::MachineBinding bind(*first);
        machine().interrupts.setVector(0x06, firstStopHandler);
        EXPECT_TRUE(waitFor(secondInHandler));
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            machine().out(0xA8, v);
            machine().out(0xAA, v);
            machine().out(0xAC, static_cast<std::uint8_t>(255 - i));
            machine().out(0xAE, v);
            machine().out(0x9A8, v & 1);
            EXPECT_EQ(machine().crt.port9a8, v & 1);
        }
        // Its own STOP, while the other machine is still in its handler.
        machine().interrupts.raiseStop();
        machine().out(0x6A, 0x21);
        EXPECT_EQ(firstStops.load(), 1);
        EXPECT_EQ(secondStops.load(), 1);
        firstDone = true;
    });
    firstThread.join();
    secondThread.join();

    for (int i = 0; i < 256; ++i) {
        const auto& entry = first->palette.entries[i];
        ASSERT_EQ(entry.green, i);
        ASSERT_EQ(entry.red, 255 - i);
        ASSERT_EQ(entry.blue, i);
    }
    EXPECT_TRUE(first->crt.color256Selected);
    EXPECT_EQ(first->trace.lines().size(), 256u * 5 + 2) << "every write traced: none dropped, none diverted";
    EXPECT_EQ(first->trace.lines()[256 * 5], "out 0000 20");
    EXPECT_EQ(firstHandlerRanOn.load(), first.get());
    EXPECT_EQ(first->interrupts.stopsDelivered(), 1u);
    EXPECT_EQ(second->interrupts.stopsDelivered(), 1u);
    EXPECT_EQ(first->interrupts.endOfInterrupts(), 1u);
    EXPECT_EQ(second->interrupts.endOfInterrupts(), 1u);
    EXPECT_TRUE(first->interrupts.enabled());
    EXPECT_TRUE(second->interrupts.enabled());
    EXPECT_EQ(machine().interrupts.stopsDelivered(), 0u) << "the process default saw neither";
}

}  // namespace
