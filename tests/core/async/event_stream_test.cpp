/*
 * Checks a stream that tells its subscribers events, errors and a single end, each on the executor
 * that the subscriber chose. Most tests record what arrives as text and compare the whole list,
 * which checks order and count together. The inline executor delivers within the call that adds,
 * the manual one keeps adding and delivering apart, and the pool brings in real threads. Recorders
 * are declared before the subscriptions that use them, so they are destroyed after them.
 */
#include "src/core/async/event_stream.hpp"

#include <atomic>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/async/work_pool.hpp"
#include "src/core/errors/error_text.hpp"
#include "tests/support/eventually.hpp"

namespace quorvel {
namespace {

// What a subscriber saw, as text: "1", "2", "error: ...", "end".
struct Seen {
    // In the pool test a worker appends while the test's thread polls, so reads and writes both
    // take the lock.
    std::mutex mutex;
    std::vector<std::string> items;

    // The callbacks hold a pointer to this object, so it must outlive the subscription.
    EventStream<int>::Listener listener() {
        return {[this](const int& event) { add(std::to_string(event)); },
                [this](const std::exception_ptr& error) { add("error: " + errorText(error)); },
                [this] {
                    add("end");
                }};
    }
    void add(std::string item) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
    }
    // Returns a copy made under the lock, so the caller can compare it while more items arrive.
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return items;
    }
};

// Runs tasks only when told, in order.
struct ManualExecutor {
    std::deque<std::function<void()>> tasks;
    Executor executor() {
        return [this](std::function<void()> task) {
            tasks.push_back(std::move(task));
        };
    }
    void runAll() {
        while (!tasks.empty()) {
            // The task leaves the queue before it runs, so it may queue another one, which this
            // same loop then picks up.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

TEST(EventStreamTest, DeliversEveryEventInOrderThenTheEndOnTheSubscribersExecutor) {
    EventStream<int> stream;
    ManualExecutor later;
    Seen seen;
    const auto subscription = stream.subscribe(later.executor(), seen.listener());
    stream.add(1);
    stream.add(2);
    stream.close();
    stream.add(3);  // after the end: nothing
    // Adding and closing have only queued work so far; the listener must not be called from inside
    // them.
    EXPECT_TRUE(seen.get().empty());
    later.runAll();
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "2", "end"}));
    EXPECT_TRUE(stream.isClosed());
}

TEST(EventStreamTest, AnErrorIsFollowedByTheEnd) {
    EventStream<int> stream;
    Seen seen;
    const auto subscription = stream.subscribe(inlineExecutor(), seen.listener());
    stream.add(1);
    stream.addError(std::make_exception_ptr(std::runtime_error("scan failed")));
    // An error already ends the stream, so this must not produce a second "end".
    stream.close();
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "error: scan failed", "end"}));
}

TEST(EventStreamTest, TheFirstSubscriberGetsEveryEventALaterOneTheLatestAndTheEnd) {
    EventStream<int> stream;
    // Added while nobody listens: these are kept for the first subscriber, which gets 1 and 2 on
    // subscribing and 3 as it is added.
    stream.add(1);
    stream.add(2);
    Seen during;
    const auto first = stream.subscribe(inlineExecutor(), during.listener());
    stream.add(3);
    stream.close();
    Seen after;
    const auto second = stream.subscribe(inlineExecutor(), after.listener());
    EXPECT_EQ(during.get(), (std::vector<std::string>{"1", "2", "3", "end"}));
    EXPECT_EQ(after.get(), (std::vector<std::string>{"3", "end"}));

    EventStream<int> failed;
    // There is no close() here: the error alone gives a late subscriber both the error and the
    // end.
    failed.addError(std::make_exception_ptr(std::runtime_error("no folder")));
    Seen late;
    const auto third = failed.subscribe(inlineExecutor(), late.listener());
    EXPECT_EQ(late.get(), (std::vector<std::string>{"error: no folder", "end"}));
}

TEST(EventStreamTest, ACancelledSubscriptionHearsNothingMore) {
    EventStream<int> stream;
    ManualExecutor later;
    Seen seen;
    auto subscription = stream.subscribe(later.executor(), seen.listener());
    stream.add(1);
    subscription.cancel();  // before the queued delivery runs
    stream.close();
    // Whatever was queued before the cancellation may still run, but it must not reach the
    // listener.
    later.runAll();
    EXPECT_TRUE(seen.get().empty());
}

TEST(EventStreamTest, AListenerMayEndTheStreamAndAThrowingOneIsRemoved) {
    EventStream<int> stream;
    Seen seen;
    // With inline delivery, close() is called while add() is still on the stack, so the stream
    // must allow itself to be re-entered from a listener. The error callback is left empty.
    const auto closing = stream.subscribe(inlineExecutor(), {[&](const int& event) {
                                                                 seen.add(std::to_string(event));
                                                                 stream.close();  // from inside a delivery
                                                             },
                                                             {},
                                                             [&] {
                                                                 seen.add("end");
                                                             }});
    std::vector<std::exception_ptr> reported;
    // The handler refers to the local `reported`, so the one before it is kept here and put back
    // once the throwing is done.
    const auto previous =
        setUnhandledErrorHandler([&](const std::exception_ptr& error) { reported.push_back(error); });
    EventStream<int> other;
    int calls = 0;
    const auto throwing = other.subscribe(inlineExecutor(), {[&](const int&) {
                                                                 ++calls;
                                                                 throw std::runtime_error("listener bug");
                                                             },
                                                             {},
                                                             {}});
    other.add(1);
    other.add(2);
    setUnhandledErrorHandler(previous);
    stream.add(1);
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "end"}));
    // Two events were added but only one call was made: the first throw removed the listener, and
    // it was reported once.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(reported.size(), 1U);
}

// Events added from several threads under the adder's own ordering reach a pool subscriber in that order.
TEST(EventStreamTest, KeepsTheOrderAcrossThreadsOfThePool) {
    WorkPool pool(3);
    EventStream<int> stream;
    Seen seen;
    const auto subscription = stream.subscribe(pool.executor(), seen.listener());
    std::mutex order;
    int next = 0;
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                // The lock covers both taking the number and adding it. If it covered only the
                // increment, one thread could take 7 and another add 8 before it.
                std::lock_guard lock(order);
                stream.add(++next);
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    // Closed only after all the adders have finished, since events added after the end are
    // dropped.
    stream.close();
    // 4 threads times 250 events, plus the end, make 1001 items. The pool delivers in the
    // background, so the test has to wait for them.
    ASSERT_TRUE(test::eventually([&] { return seen.get().size() == 1001; }));
    const auto items = seen.get();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(items[static_cast<std::size_t>(i)], std::to_string(i + 1));
    }
    EXPECT_EQ(items.back(), "end");
}

}  // namespace
}  // namespace quorvel
