#include "src/core/platform/stop_requests.hpp"

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(StopRequests, EachConsoleEventStandsForItsSignalAndTheLastThreeEndTheProcess) {
    struct Case {
        unsigned long event;
        std::optional<int> signal;
        bool endsProcess;
    };
    const Case cases[] = {
        {0, SIGINT, false},   // Ctrl+C
        {1, SIGTERM, false},  // Ctrl+Break
        {2, SIGTERM, true},   // the console closed
        {5, SIGTERM, true},   // log-off
        {6, SIGTERM, true},   // shut-down
        {3, std::nullopt, false}, {4, std::nullopt, false}, {7, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(stopSignalOf(c.event), c.signal);
        EXPECT_EQ(endsProcessAfterHandler(c.event), c.endsProcess);
    }
}

TEST(StopRequests, RequestsAreTakenOnceInOrderAndARepeatedOneWhilePendingCountsOnce) {
    StopRequests requests;
    EXPECT_EQ(requests.takeFor(std::chrono::milliseconds(0)), std::nullopt);
    requests.post(SIGTERM);
    requests.post(SIGINT);
    requests.post(SIGTERM);
    EXPECT_EQ(requests.takeFor(std::chrono::milliseconds(0)), SIGTERM);
    EXPECT_EQ(requests.take(), SIGINT);
    EXPECT_EQ(requests.takeFor(std::chrono::milliseconds(0)), std::nullopt);  // taken
    requests.post(SIGTERM);                                                   // taken, so new again
    EXPECT_EQ(requests.takeFor(std::chrono::milliseconds(0)), SIGTERM);
}

// The console's handler runs on a thread of the system: it posts, then waits until the program says it has
// stopped; the program's waiting thread takes the request and acknowledges once it has stopped.
TEST(StopRequests, TheHandlerWaitsUntilTheWaiterHasStopped) {
    StopRequests requests;
    EXPECT_FALSE(requests.waitForAcknowledgementFor(std::chrono::milliseconds(0)));
    bool acknowledged = false;
    std::thread handler([&] {
        requests.post(SIGTERM);
        acknowledged = requests.waitForAcknowledgementFor(std::chrono::hours(1));
    });
    EXPECT_EQ(requests.take(), SIGTERM);
    requests.acknowledge();
    handler.join();
    EXPECT_TRUE(acknowledged);
    // For good: a later event does not wait.
    EXPECT_TRUE(requests.waitForAcknowledgementFor(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace quorvel
