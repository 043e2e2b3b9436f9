#include "src/core/async/work_pool.hpp"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/async/unhandled_error.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(WorkPool, RunsEveryTaskOncePostedFromManyThreadsAndWhatIsQueuedBeforeDestruction) {
    std::atomic<int> runs{0};
    {
        WorkPool pool(3);
        std::vector<std::thread> posters;
        for (int poster = 0; poster < 4; ++poster) {
            posters.emplace_back([&] {
                for (int i = 0; i < 5000; ++i) {
                    pool.post([&] { runs.fetch_add(1, std::memory_order_relaxed); });
                }
            });
        }
        for (auto& poster : posters) {
            poster.join();
        }
    }  // the destructor runs what is still queued
    EXPECT_EQ(runs.load(), 20000);
}

TEST(WorkPool, OneThreadRunsTasksInTheOrderPosted) {
    std::vector<int> order;
    {
        WorkPool pool(1);
        for (int i = 0; i < 1000; ++i) {
            pool.post([&order, i] { order.push_back(i); });
        }
    }
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// Tasks that can only finish once every one of them runs: they pass only when a burst reaches every
// thread, whether the threads were asleep, looking for work or busy when it came.
TEST(WorkPool, ABurstRunsOnEveryThreadAtOnce) {
    constexpr std::size_t threads = 4;
    struct Round {
        std::latch allRunning{threads};
        std::promise<bool> results[threads];
    };
    std::vector<std::unique_ptr<Round>> rounds;  // outlives the pool: a task may still be returning
    WorkPool pool(threads);
    for (int index = 0; index < 50; ++index) {
        SCOPED_TRACE(index);
        if (index % 10 == 5) {
            std::this_thread::sleep_for(5ms);  // let every thread fall asleep
        }
        Round& round = *rounds.emplace_back(std::make_unique<Round>());
        for (auto& result : round.results) {
            pool.post([&round, &result] {
                round.allRunning.count_down();
                const auto deadline = std::chrono::steady_clock::now() + 5s;
                while (!round.allRunning.try_wait() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                result.set_value(round.allRunning.try_wait());
            });
        }
        for (auto& result : round.results) {
            ASSERT_TRUE(result.get_future().get());
        }
    }
}

TEST(WorkPool, ALongTaskDoesNotHoldUpTheNextOnes) {
    std::promise<void> release;
    std::vector<std::promise<void>> ran(100);  // outlive the pool: a task may still be returning
    WorkPool pool(2);
    pool.post([&release] { release.get_future().wait(); });
    for (auto& promise : ran) {
        pool.post([&promise] { promise.set_value(); });
        ASSERT_EQ(promise.get_future().wait_for(5s), std::future_status::ready);
    }
    release.set_value();
}

TEST(WorkPool, RequestWorkGoesAheadOfQueuedBackgroundWork) {
    std::vector<std::string> order;
    std::promise<void> release;
    {
        WorkPool pool(1);
        pool.post([&release] { release.get_future().wait(); });  // holds the only thread
        pool.post([&order] { order.push_back("background 1"); }, WorkPool::Lane::background);
        pool.post([&order] { order.push_back("background 2"); }, WorkPool::Lane::background);
        pool.post([&order] { order.push_back("request 1"); });
        pool.post([&order] { order.push_back("request 2"); }, WorkPool::Lane::request);
        release.set_value();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"request 1", "request 2", "background 1", "background 2"}));
}

// Runs the condition until it holds, at most a few seconds (a safety net: the test fails when it never does).
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Background tasks that never end (a regeneration whose photos take long) leave one thread to the requests:
// every thread but one takes a background task, the last one stays idle with background tasks queued, and a
// request posted then runs on it.
TEST(WorkPool, BackgroundTasksLeaveOneThreadToRequests) {
    for (const std::size_t threads : {2U, 3U, 4U}) {
        SCOPED_TRACE(threads);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<std::size_t> started{0};
        std::promise<std::size_t> requestRan;  // with the background tasks started by then
        {
            WorkPool pool(threads);
            struct Releasing {  // however the test ends, the background tasks end before the pool
                std::promise<void>& release;
                ~Releasing() { release.set_value(); }
            } releasing{release};
            EXPECT_EQ(pool.backgroundThreadCount(), threads - 1);
            for (std::size_t i = 0; i < threads + 2; ++i) {
                pool.post([&started, released] { ++started, released.wait(); }, WorkPool::Lane::background);
            }
            ASSERT_TRUE(eventually([&] { return started == threads - 1 && pool.idleThreadCount() == 1; }))
                << started << " background tasks started, " << pool.idleThreadCount() << " threads idle";
            pool.post([&] { requestRan.set_value(started); });
            auto ran = requestRan.get_future();
            ASSERT_EQ(ran.wait_for(5s), std::future_status::ready);
            EXPECT_EQ(ran.get(), threads - 1);
            EXPECT_EQ(started, threads - 1);  // the thread that ran the request took no background task after
        }  // the queued background tasks run as the others end
        EXPECT_EQ(started, threads + 2);
    }
}

// Closing runs every queued background task, though they may not all run at once: the threads that may
// not take one leave, the others go on.
TEST(WorkPool, CloseRunsEveryQueuedBackgroundTask) {
    std::atomic<int> runs{0};
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    WorkPool pool(3);
    for (int i = 0; i < 20; ++i) {
        pool.post([&runs, released] { released.wait(), ++runs; }, WorkPool::Lane::background);
    }
    std::thread closing([&pool] { pool.close(); });
    release.set_value();
    closing.join();
    EXPECT_EQ(runs.load(), 20);
}

TEST(WorkPool, ATaskWhoseStopWasRequestedBeforeItStartsIsDropped) {
    std::stop_source run;
    std::atomic<int> ran{0};
    std::promise<void> release;
    {
        WorkPool pool(1);
        pool.post([&release] { release.get_future().wait(); });
        for (int i = 0; i < 3; ++i) {
            pool.post([&ran] { ++ran; }, WorkPool::Lane::background, run.get_token());
        }
        pool.post([&ran] { ran += 100; }, WorkPool::Lane::background, std::stop_source().get_token());
        run.request_stop();
        release.set_value();
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(WorkPool, AThrowingTaskIsReportedAndTheThreadGoesOn) {
    std::vector<std::string> reported;
    const auto previous = setUnhandledErrorHandler([&reported](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    bool ranAfter = false;
    {
        WorkPool pool(1);
        pool.post([] { throw std::runtime_error("task bug"); });
        pool.post([&ranAfter] { ranAfter = true; });
    }
    setUnhandledErrorHandler(previous);
    EXPECT_EQ(reported, std::vector<std::string>{"task bug"});
    EXPECT_TRUE(ranAfter);
}

TEST(WorkPool, CloseRunsWhatWasQueuedAndDropsLaterPosts) {
    std::atomic<int> runs{0};
    WorkPool pool(2);
    for (int i = 0; i < 100; ++i) {
        pool.post([&runs] { ++runs; });
    }
    pool.close();
    EXPECT_EQ(runs.load(), 100);
    pool.post([&runs] { ++runs; });
    pool.close();
    EXPECT_EQ(runs.load(), 100);
}

TEST(WorkPool, TheDefaultSizeIsOneThreadPerCoreAndAtLeastTwoForBackgroundWorkAndOneMore) {
    EXPECT_EQ(WorkPool::defaultThreadCount(), std::max(2U, std::thread::hardware_concurrency()) + 1);
    EXPECT_EQ(WorkPool(WorkPool::defaultThreadCount()).backgroundThreadCount(),
              std::max(2U, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace quorvel
