#include "src/core/async/task_group.hpp"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/async/unhandled_error.hpp"
#include "src/core/async/work_pool.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, DoneOnceEveryMemberHasRunOrBeenDropped) {
    std::atomic<int> runs{0};
    WorkPool pool(2);
    TaskGroup group;
    for (int i = 0; i < 200; ++i) {
        pool.post(group, [&runs] { ++runs; });
    }
    group.waitUntilDone();
    EXPECT_EQ(runs.load(), 200);

    // A member the pool drops (closed) is no longer pending either.
    pool.close();
    pool.post(group, [&runs] { ++runs; });
    group.waitUntilDone();
    EXPECT_EQ(runs.load(), 200);

    // Nor is one that an executor never runs, once it lets it go.
    {
        const auto never = group.add([&runs] { ++runs; });
    }
    group.waitUntilDone();
    EXPECT_EQ(runs.load(), 200);
}

TEST(TaskGroup, OnceStoppedNoMemberStartsAndTheWaitCoversTheOneRunning) {
    WorkPool pool(1);
    TaskGroup group;
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> firstEnded{false};
    std::atomic<int> laterRuns{0};
    pool.post(group, [&] {
        entered.set_value();
        release.get_future().wait();
        firstEnded = true;
    });
    for (int i = 0; i < 3; ++i) {
        pool.post(group, [&laterRuns] { ++laterRuns; });  // queued behind the first
    }
    auto lateMember = group.add([&laterRuns] { ++laterRuns; });
    entered.get_future().wait();

    group.stop();
    EXPECT_TRUE(group.isStopped());
    EXPECT_TRUE(group.stopToken().stop_requested());  // what a running member watches
    EXPECT_FALSE(group.waitUntilNoneRuns(10ms));      // the first is held: it cannot have ended
    release.set_value();
    group.waitUntilNoneRuns();
    EXPECT_TRUE(firstEnded.load());
    lateMember();          // an executor that runs it now: too late
    lateMember = nullptr;  // pending until let go
    group.waitUntilDone();
    EXPECT_EQ(laterRuns.load(), 0);
}

TEST(TaskGroup, AThrowingMemberStillEnds) {
    std::vector<std::exception_ptr> reported;
    const auto previous =
        setUnhandledErrorHandler([&reported](const std::exception_ptr& error) { reported.push_back(error); });
    {
        WorkPool pool(1);
        TaskGroup group;
        pool.post(group, [] { throw std::runtime_error("member bug"); });
        group.waitUntilDone();
        EXPECT_TRUE(group.waitUntilNoneRuns(0ms));
    }
    setUnhandledErrorHandler(previous);
    EXPECT_EQ(reported.size(), 1U);
}

TEST(TaskGroup, AMemberWhoseGroupHasGoneNeverStarts) {
    bool ran = false;
    std::function<void()> member;
    {
        TaskGroup group;
        member = group.add([&ran] { ran = true; });
        TaskGroup replaced;
        auto other = replaced.add([&ran] { ran = true; });
        replaced = TaskGroup();  // a group replaced by a new one is gone too
        other();
    }
    member();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quorvel
