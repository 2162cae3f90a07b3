// SIGTERM, SIGHUP and SIGQUIT as the host takes them: the key wait in
// progress ends at once, and a run that does not come to its end is ended
// by the watchdog with 128 + the signal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "host/frontends/frontend.h"
#include "host/frontends/termination_signal.h"

namespace {

TEST(TerminationSignals, AKeyWaitInProgressEndsAtOnceAndTheSignalIsKept) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    host::NoneFrontend frontend(input[0]);
    {
        host::TerminationSignals signals(frontend.ctrlCLine());
        EXPECT_EQ(host::terminationSignal(), 0);
        std::thread raiser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(::getpid(), SIGHUP);
        });
        EXPECT_EQ(frontend.readKey(), -1);  // nothing was typed: the signal ended the wait
        raiser.join();
        EXPECT_EQ(host::terminationSignal(), SIGHUP);
        EXPECT_EQ(frontend.readKey(), -1) << "no later wait waits";
    }
    EXPECT_EQ(host::terminationSignal(), 0) << "the next run starts afresh";
    ::close(input[0]);
    ::close(input[1]);
}

TEST(TerminationSignalsDeathTest, ARunThatDoesNotEndIsEndedWithTheSignalsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host::TerminationSignals signals(nullptr, 1);
            ::raise(SIGTERM);
            for (;;) ::pause();
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "SIGTERM: the run did not come to its end in time");
    // A second signal does not wait out the grace.
    EXPECT_EXIT(
        {
            host::TerminationSignals signals(nullptr, 600);
            ::raise(SIGQUIT);
            ::raise(SIGTERM);
            for (;;) ::pause();
        },
        ::testing::ExitedWithCode(128 + SIGQUIT), "SIGQUIT");
}

}  // namespace
