// The frontend choice, the none frontend's key reads, the session's machine
// and SIGINT as the STOP key.
#include <gtest/gtest.h>

#include <pthread.h>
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
#include "host/frontends/stop_signal.h"
#include "host/session.h"
#include "machine/machine.h"

namespace {

using pc98::machine;

TEST(Frontend, DetectionReadsTheDisplayAndTheTerminalFromTheEnvironmentGiven) {
    const char* const environment[] = {"HOME=/root", "DISPLAY=", "TERM=xterm-kitty", "COLORTERM=truecolor",
                                       "TERMINAL=ignored", "NO_EQUALS", "TMUX=/tmp/x,1,0", nullptr};
    host::DisplayEnvironment found = host::detectDisplayEnvironment(environment, -1, -1);
    EXPECT_FALSE(found.displayServer());  // an empty DISPLAY names none
    EXPECT_FALSE(found.inputTerminal);
    EXPECT_FALSE(found.outputTerminal);
    EXPECT_EQ(found.terminalVariables,
              (std::vector<std::string>{"TERM=xterm-kitty", "COLORTERM=truecolor", "TMUX=/tmp/x,1,0"}));

    const char* const x11[] = {"DISPLAY=:3", nullptr};
    const char* const wayland[] = {"WAYLAND_DISPLAY=wayland-0", nullptr};
    EXPECT_TRUE(host::detectDisplayEnvironment(x11, -1, -1).x11Display);
    EXPECT_FALSE(host::detectDisplayEnvironment(x11, -1, -1).waylandDisplay);
    EXPECT_TRUE(host::detectDisplayEnvironment(wayland, -1, -1).waylandDisplay);
    EXPECT_TRUE(host::detectDisplayEnvironment(wayland, -1, -1).displayServer());
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    host::DisplayEnvironment piped = host::detectDisplayEnvironment(environment, pipe[0], pipe[1]);
    EXPECT_FALSE(piped.inputTerminal || piped.outputTerminal);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(Frontend, DisplayChoice) {
    host::HostOptions options;
    host::DisplayEnvironment nothing;  // no display server, no terminal
    host::DisplayEnvironment terminal;
    terminal.inputTerminal = terminal.outputTerminal = true;
    terminal.terminalVariables = {"TERM=xterm-256color"};
    std::string why;

    options.display = host::DisplayChoice::Auto;
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(options, nothing, why).get()), nullptr);
    host::DisplayEnvironment halfTerminal = terminal;
    halfTerminal.outputTerminal = false;  // a pipe on standard output: no terminal frontend
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(options, halfTerminal, why).get()), nullptr);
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
    for (const host::DisplayEnvironment& environment : {nothing, halfTerminal}) {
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

class StopSignalTest : public ::testing::Test {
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

TEST_F(StopSignalTest, SigintBeforeTheProgramHooksStopEndsItAt130) {
    host::StopSignal stop;
    ASSERT_TRUE(stop.installed());
    std::raise(SIGINT);
    EXPECT_TRUE(machine().interrupts.stopWaiting());
    EXPECT_FALSE(machine().interrupts.breakRequested()) << "taken by the machine, not in the signal handler";
    pc98::Registers r;
    r.ax = 0x4E00;
    r.dsDx = "*.BMP";
    try {
        machine().int21(r);
        FAIL() << "DOS went on after the STOP key";
    } catch (const pc98::ProgramExit& exit) {
        EXPECT_EQ(exit.code, pc98::Machine::kBreakExitCode);
    }
}

TEST_F(StopSignalTest, SigintRaisesTheHookedStopInterruptOnlyWithInterruptsEnabled) {
    host::StopSignal stop;
    machine().interrupts.setVector(pc98::Interrupts::kStopVector, countStop);
    hookedStops = 0;
    std::raise(SIGINT);
    EXPECT_EQ(hookedStops.load(), 0);
    machine().out(0xA8, 1);
    EXPECT_EQ(hookedStops.load(), 1);
    machine().cli();
    std::raise(SIGINT);
    machine().out(0xA8, 2);
    EXPECT_EQ(hookedStops.load(), 1);
    machine().sti();
    EXPECT_EQ(hookedStops.load(), 2);
}

// The STOP handler of the next test: where it ran.
std::atomic<int> stopsOnGuest{0};
std::thread::id stopThread;
void recordStopThread() {
    stopThread = std::this_thread::get_id();
    stopsOnGuest.fetch_add(1);
}

TEST_F(StopSignalTest, SigintOnAnyThreadIsTakenOnTheGuestsAtItsNextPortAccess) {
    const auto own = std::make_unique<pc98::Machine>();
    pc98::MachineBinding bind(*own);
    host::StopSignal stop(*own);
    own->interrupts.setVector(pc98::Interrupts::kStopVector, recordStopThread);
    stopsOnGuest = 0;
    std::thread::id signalled;
    std::thread other([&] {
        signalled = std::this_thread::get_id();
        std::raise(SIGINT);  // its handler runs on this thread, and returns
    });
    other.join();
    EXPECT_EQ(stopsOnGuest.load(), 0) << "nothing of the program runs in the signal handler";
    EXPECT_TRUE(own->interrupts.stopWaiting());
    own->out(0x6A, 0x07);
    EXPECT_EQ(stopsOnGuest.load(), 1);
    EXPECT_EQ(stopThread, std::this_thread::get_id());
    EXPECT_NE(stopThread, signalled);
    EXPECT_TRUE(own->crt.modeChangeAllowed);
}

TEST_F(StopSignalTest, SigintReachesOnlyTheMachineItWasInstalledFor) {
    const auto own = std::make_unique<pc98::Machine>();
    {
        host::StopSignal outer;  // the calling thread's machine: here the process default
        {
            host::StopSignal inner(*own);
            std::raise(SIGINT);
        }
        EXPECT_TRUE(own->interrupts.stopWaiting());
        EXPECT_FALSE(machine().interrupts.stopWaiting());
        std::raise(SIGINT);  // the outer one is back
        EXPECT_TRUE(machine().interrupts.stopWaiting());
    }
}

TEST_F(StopSignalTest, SigintDuringAKeyWaitIsTakenAsTheWaitEndsWithItsKey) {
    host::StopSignal stop;
    machine().interrupts.setVector(pc98::Interrupts::kStopVector, countStop);
    hookedStops = 0;
    Pipe input;
    host::NoneFrontend frontend(input.fd[0]);
    struct FrontendKeys : pc98::MachineHost {
        explicit FrontendKeys(host::Frontend& f) : frontend(f) {}
        int readKey() override { return frontend.readKey(); }
        host::Frontend& frontend;
    } keys(frontend);
    machine().setHost(&keys);
    pthread_t reader = pthread_self();
    std::atomic<bool> heldDuringTheWait{false};
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGINT);  // lands in the read of the key wait
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        heldDuringTheWait = hookedStops.load() == 0;
        EXPECT_EQ(::write(input.fd[1], "q", 1), 1);
    });
    pc98::Registers r;
    r.ax = 0x0800;
    machine().int21(r);
    presser.join();
    EXPECT_EQ(r.al(), 'q') << "the wait goes on after the signal";
    EXPECT_TRUE(heldDuringTheWait);
    EXPECT_EQ(hookedStops.load(), 1) << "taken before the program has the key";
}


// The window's close and the terminal's Ctrl+C: STOP, then (for the close)
// the end of the key wait, from the event loop's thread.
TEST_F(StopSignalTest, AGuestThreadRunsOnTheCallersMachineAndSeesTheStopBeforeTheWaitEnds) {
    const auto own = std::make_unique<pc98::Machine>();
    pc98::MachineBinding bind(*own);
    host::KeyQueue keys;
    struct QueueKeys : pc98::MachineHost {
        explicit QueueKeys(host::KeyQueue& q) : queue(q) {}
        int readKey() override { return queue.pop(); }
        host::KeyQueue& queue;
    } queueKeys(keys);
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

TEST_F(StopSignalTest, TheFormerActionComesBack) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    { host::StopSignal stop; }
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
