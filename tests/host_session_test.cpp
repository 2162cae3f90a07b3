// The frontend choice, the none frontend's key reads, the session's machine
// and SIGINT as Ctrl+C.
#include <gtest/gtest.h>

#include <pthread.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/frontends/frontend.h"
#include "host/frontends/guest_thread.h"
#include "host/frontends/handover.h"
#include "host/frontends/make_frontend.h"
#include "host/frontends/ctrl_c_signal.h"
#include "host/session.h"
#include "machine/machine.h"
#include "machine_host_recorder.h"

namespace {

using pc98::machine;

TEST(Frontend, DetectionReadsTheDisplayAndTheTerminalFromTheEnvironmentGiven) {
    const char* const environment[] = {"HOME=/root", "DISPLAY=", "TERM=xterm-kitty", "COLORTERM=truecolor",
                                       "TERMINAL=ignored", "NO_EQUALS", "TMUX=/tmp/x,1,0", nullptr};
    host::DisplayEnvironment found = host::detectDisplayEnvironment(environment);
    EXPECT_FALSE(found.displayServer());  // an empty DISPLAY names none
    EXPECT_EQ(found.terminalVariables,
              (std::vector<std::string>{"TERM=xterm-kitty", "COLORTERM=truecolor", "TMUX=/tmp/x,1,0"}));

    const char* const x11[] = {"DISPLAY=:3", nullptr};
    const char* const wayland[] = {"WAYLAND_DISPLAY=wayland-0", nullptr};
    EXPECT_TRUE(host::detectDisplayEnvironment(x11).x11Display());
    EXPECT_FALSE(host::detectDisplayEnvironment(x11).waylandDisplay());
    EXPECT_TRUE(host::detectDisplayEnvironment(wayland).waylandDisplay());
    EXPECT_TRUE(host::detectDisplayEnvironment(wayland).displayServer());
}

// A pseudo-terminal of a test's own, as a controlling terminal's stand-in.
struct PseudoTerminal {
    int master = -1, slave = -1;
    std::string path;
    PseudoTerminal() {
        char name[256] = {};
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    ~PseudoTerminal() {
        ::close(master);
        ::close(slave);
    }
};

TEST(Frontend, DetectionKeepsTheControllingTerminalOnlyWhereATerminalOpens) {
    PseudoTerminal pty;
    EXPECT_EQ(host::detectDisplayEnvironment(nullptr, pty.path.c_str()).controllingTerminal, pty.path);
    EXPECT_EQ(host::detectDisplayEnvironment(nullptr, "/dev/null").controllingTerminal, "");  // no terminal
    EXPECT_EQ(host::detectDisplayEnvironment(nullptr, nullptr).controllingTerminal, "");
}

TEST(Frontend, DisplayChoice) {
    host::HostOptions options;
    host::DisplayEnvironment nothing;  // no display server, no terminal
    PseudoTerminal pty;
    host::DisplayEnvironment terminal;
    terminal.controllingTerminal = pty.path;
    terminal.terminalVariables = {"TERM=xterm-256color"};
    std::string why;

    options.display = host::DisplayChoice::Auto;
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(options, nothing, why).get()), nullptr);
    host::DisplayEnvironment noControllingTerminal = terminal;
    noControllingTerminal.controllingTerminal.clear();  // a terminal's variables do not make one
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(options, noControllingTerminal, why).get()),
              nullptr);
    options.display = host::DisplayChoice::None;
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(options, terminal, why).get()), nullptr);
    EXPECT_EQ(why, "");

#ifdef PIXVU_HAVE_CHAFA
    options.display = host::DisplayChoice::Auto;
    auto automatic = host::makeFrontend(options, terminal, why);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(dynamic_cast<host::NoneFrontend*>(automatic.get()), nullptr);
    EXPECT_TRUE(automatic->wantsFrames());
#endif

    options.display = host::DisplayChoice::Terminal;
    for (const host::DisplayEnvironment& environment : {nothing, noControllingTerminal}) {
        why.clear();
        EXPECT_EQ(host::makeFrontend(options, environment, why), nullptr);
        EXPECT_NE(why.find("terminal"), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void closeWriter() {
        ::close(fd[1]);
        fd[1] = -1;
    }
};

TEST(NoneFrontend, EachKeyWaitReadsOneByteAndEndOfInputGoesOnAtOnce) {
    Pipe input;
    ASSERT_EQ(::write(input.fd[1], "k\r\xff", 3), 3);
    input.closeWriter();
    host::NoneFrontend frontend(input.fd[0]);
    EXPECT_EQ(frontend.readKey(), 'k');
    EXPECT_EQ(frontend.readKey(), '\r');
    EXPECT_EQ(frontend.readKey(), 0xFF);
    EXPECT_EQ(frontend.readKey(), -1);
    EXPECT_EQ(frontend.readKey(), -1);
    EXPECT_EQ(frontend.run([] { return 42; }), 42);
    EXPECT_FALSE(frontend.wantsFrames());
}

TEST(Session, RunsTheProgramOnItsOwnMachine) {
    const auto own = std::make_unique<pc98::Machine>();
    Pipe input;
    host::NoneFrontend frontend(input.fd[0]);
    host::Session::Settings settings;
    settings.warnings = nullptr;
    pc98::Machine* const before = &machine();
    pc98::Machine* during = nullptr;
    {
        host::Session session(*own, frontend, settings);
        EXPECT_EQ(session.run([&] {
            during = &machine();
            return 7;
        }), 7);
    }
    EXPECT_EQ(during, own.get());
    EXPECT_EQ(&machine(), before) << "the binding ends with the run";
}

// The name of the file opened reaches the frontend (a window's title)
// without a control or a bidirectional override.
TEST(Session, TheFileOpenedReachesTheFrontendDefused) {
    struct Titles : host::Frontend {
        int run(const std::function<int()>& guest) override { return guest(); }
        bool wantsFrames() const override { return false; }
        void present(const host::Frame&, host::FrameMoment) override {}
        int readKey() override { return -1; }
        void fileOpened(std::string_view name) override { names.emplace_back(name); }
        std::vector<std::string> names;
    } frontend;
    host::Session::Settings settings;
    settings.warnings = nullptr;
    const auto own = std::make_unique<pc98::Machine>();
    host::Session session(*own, frontend, settings);
    session.fileOpened("CAT\x1b]0;x\x07\xe2\x80\xae.BMP");
    EXPECT_EQ(frontend.names, std::vector<std::string>{"CAT?]0;x??.BMP"});
}

class CtrlCSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine().settings = {};
        machine().reset();
    }
    void TearDown() override {
        machine().setHost(nullptr);
        machine().reset();
    }
};

std::atomic<int> hookedStops{0};
void countStop() { hookedStops.fetch_add(1); }

// The keys of a frontend, as the machine asks for them.
fixture::MachineHostRecorder frontendKeys(host::Frontend& frontend) {
    fixture::MachineHostRecorder keys;
    keys.keySource = [&frontend] { return frontend.readKey(); };
    keys.keyAheadSource = [&frontend] { return frontend.keyAhead(); };
    return keys;
}

// SIGINT is Ctrl+C: it ends the none frontend's key wait in progress with
// 03h, which DOS breaks the program on; the hooked STOP sees nothing of it.
TEST_F(CtrlCSignalTest, SigintDuringAKeyWaitBreaksTheProgramAt130) {
    Pipe input;
    host::NoneFrontend frontend(input.fd[0]);
    host::CtrlCSignal ctrlC(*frontend.ctrlCLine());
    ASSERT_TRUE(ctrlC.installed());
    machine().interrupts.setVector(pc98::Interrupts::kStopVector, countStop);
    hookedStops = 0;
    fixture::MachineHostRecorder keys = frontendKeys(frontend);
    machine().setHost(&keys);
    ASSERT_NE(machine().farHeap.allocate(4096), nullptr);
    pthread_t reader = pthread_self();
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGINT);  // lands in the read of the key wait
    });
    pc98::Registers r;
    r.ax = 0x0800;
    try {
        machine().int21(r);
        ADD_FAILURE() << "the wait went on after Ctrl+C";
    } catch (const pc98::ProgramExit& exit) {
        EXPECT_EQ(exit.code, pc98::Machine::kBreakExitCode);
    }
    presser.join();
    EXPECT_EQ(hookedStops.load(), 0) << "Ctrl+C is no STOP";
    EXPECT_EQ(machine().farHeap.used(), 0u);
    EXPECT_EQ(machine().text.at(0, 0).code, '^');
    EXPECT_EQ(machine().text.at(0, 1).code, 'C');
}

TEST_F(CtrlCSignalTest, SigintOnAnyThreadRaisesOnlyTheLineAndConsoleOutputBreaks) {
    Pipe input;
    host::NoneFrontend frontend(input.fd[0]);
    host::CtrlCSignal ctrlC(*frontend.ctrlCLine());
    fixture::MachineHostRecorder keys = frontendKeys(frontend);
    machine().setHost(&keys);
    std::thread other([] { std::raise(SIGINT); });  // its handler runs on that thread, and returns
    other.join();
    EXPECT_FALSE(machine().interrupts.stopWaiting());
    EXPECT_FALSE(machine().interrupts.breakRequested()) << "nothing of the program runs in the signal handler";
    EXPECT_EQ(frontend.keyAhead(), 0x03);
    const std::uint8_t text[] = {'x'};
    EXPECT_THROW(machine().writeConsole(text, 1), pc98::ProgramExit);
    EXPECT_EQ(frontend.keyAhead(), -1) << "the break took it";
}

TEST_F(CtrlCSignalTest, SigintReachesOnlyTheLineItWasInstalledFor) {
    host::CtrlCLine outerLine, innerLine;
    {
        host::CtrlCSignal outer(outerLine);
        {
            host::CtrlCSignal inner(innerLine);
            std::raise(SIGINT);
        }
        EXPECT_TRUE(innerLine.take());
        EXPECT_FALSE(outerLine.up());
        std::raise(SIGINT);  // the outer one is back
        EXPECT_TRUE(outerLine.take());
    }
}

// The window's and the terminal's key buffer: Ctrl+C raised from outside
// wakes the wait and comes in behind the keys pushed before it.
TEST_F(CtrlCSignalTest, SigintWakesAKeyQueueWaitAndKeepsTheKeysOrder) {
    host::KeyQueue keys;
    host::CtrlCSignal ctrlC(keys.ctrlCLine());
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::raise(SIGINT);
    });
    EXPECT_EQ(keys.pop(), 0x03);
    presser.join();
    keys.push('a');
    std::raise(SIGINT);
    keys.push('b');
    EXPECT_EQ(keys.ahead(), 'a');
    EXPECT_EQ(keys.pop(), 'a');
    EXPECT_EQ(keys.pop(), 0x03);
    EXPECT_EQ(keys.pop(), 'b');
    EXPECT_EQ(keys.ahead(), -1);
}

// The window's close and the STOP key: STOP, then (for the close)
// the end of the key wait, from the event loop's thread.
TEST_F(CtrlCSignalTest, AGuestThreadRunsOnTheCallersMachineAndSeesTheStopBeforeTheWaitEnds) {
    const auto own = std::make_unique<pc98::Machine>();
    pc98::MachineBinding bind(*own);
    host::KeyQueue keys;
    fixture::MachineHostRecorder queueKeys;
    queueKeys.keySource = [&keys] { return keys.pop(); };
    own->setHost(&queueKeys);
    own->interrupts.setVector(pc98::Interrupts::kStopVector, countStop);
    hookedStops = 0;
    std::atomic<bool> waiting{false};
    std::thread::id guestThread;
    host::GuestThread guest(
        [&] {
            guestThread = std::this_thread::get_id();
            EXPECT_EQ(&machine(), own.get());
            pc98::Registers r;
            r.ax = 0x0800;
            machine().int21(r);
            const int first = hookedStops.load();  // a key, then a STOP that waited for the next access
            waiting = true;
            r.ax = 0x0800;
            machine().int21(r);
            EXPECT_EQ(r.al(), 0x1A) << "the close ends the wait";
            return first * 10 + hookedStops.load();
        },
        nullptr);
    keys.push('a');
    while (!waiting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the second wait
    guest.stop();
    keys.close();
    EXPECT_EQ(guest.join(), 1) << "no STOP with the key, the STOP before the end of the wait";
    EXPECT_NE(guestThread, std::this_thread::get_id());
    EXPECT_EQ(own->interrupts.stopsDelivered(), 1u);
    own->setHost(nullptr);
}

TEST_F(CtrlCSignalTest, TheFormerActionComesBack) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    {
        host::CtrlCLine line;
        host::CtrlCSignal ctrlC(line);
    }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
