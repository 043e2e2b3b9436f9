#include "src/core/platform/stop_signals.hpp"

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// On a thread of its own: the signal mask is per thread, so the test's other threads keep theirs, and a
// signal raised on this thread is pending for it alone.
TEST(StopSignals, ABlockedStopRequestWaitsForTheWaiterAndIsTakenOnce) {
    std::thread([] {
        blockStopSignals();
        EXPECT_FALSE(waitForStopSignalFor(std::chrono::milliseconds(0)));
        // Blocked, it stays pending instead of ending the process.
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_TRUE(waitForStopSignalFor(std::chrono::milliseconds(0)));
        EXPECT_FALSE(waitForStopSignalFor(std::chrono::milliseconds(0)));  // taken

        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(signal);
            ASSERT_EQ(std::raise(signal), 0);
            EXPECT_EQ(waitForStopSignal(), signal);
        }
    }).join();
}

}  // namespace
}  // namespace quorvel
