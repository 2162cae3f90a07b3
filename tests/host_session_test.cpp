// The frontend choice, the none frontend's key reads and SIGINT as the STOP key.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "host/frontend.h"
#include "host/stop_signal.h"
#include "machine/machine.h"

namespace {

using pc98::machine;

TEST(Frontend, DisplayChoice) {
    std::string why;
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(host::DisplayChoice::Auto, why).get()), nullptr);
    EXPECT_NE(dynamic_cast<host::NoneFrontend*>(host::makeFrontend(host::DisplayChoice::None, why).get()), nullptr);
    for (auto choice : {host::DisplayChoice::Window, host::DisplayChoice::Terminal}) {
        why.clear();
        EXPECT_EQ(host::makeFrontend(choice, why), nullptr);
        EXPECT_NE(why.find("not available"), std::string::npos) << why;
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

class StopSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine().settings = {};
        machine().reset();
    }
    void TearDown() override { machine().reset(); }
};

std::atomic<int> hookedStops{0};
void countStop() { hookedStops.fetch_add(1); }

TEST_F(StopSignalTest, SigintBeforeTheProgramHooksStopEndsItAt130) {
    host::StopSignal stop;
    ASSERT_TRUE(stop.installed());
    std::raise(SIGINT);
    EXPECT_TRUE(machine().interrupts.breakRequested());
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
    EXPECT_EQ(hookedStops.load(), 1);
    machine().cli();
    std::raise(SIGINT);
    EXPECT_EQ(hookedStops.load(), 1);
    machine().sti();
    EXPECT_EQ(hookedStops.load(), 2);
}

TEST_F(StopSignalTest, AKeyWaitGoesOnAfterSigint) {
    host::StopSignal stop;
    machine().interrupts.setVector(pc98::Interrupts::kStopVector, countStop);
    hookedStops = 0;
    Pipe input;
    host::NoneFrontend frontend(input.fd[0]);
    pthread_t reader = pthread_self();
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, SIGINT);  // lands in the read below
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(input.fd[1], "q", 1), 1);
    });
    int key = frontend.readKey();
    presser.join();
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(hookedStops.load(), 1);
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
