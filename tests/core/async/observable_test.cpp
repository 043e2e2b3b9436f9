/*
 * Checks one type in its two uses: a state with a current value, where setting an equal value is
 * silent, and a sequence of events, where repeats count and an error or a close ends it. The start
 * option decides whether a new subscriber hears of the past, and the replay option how much of the
 * past there is to hear. Subscribers are called inline, from a queue run by hand or on a pool, so
 * order, cancellation and threads can be tested apart. In both uses, a listener that throws is
 * reported to the unhandled error handler and removed.
 */
#include "src/core/async/observable.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/async/work_pool.hpp"
#include "src/core/errors/error_text.hpp"
#include "tests/support/eventually.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Tasks queued until run() is called: an executor like the GUI thread's event loop.
class QueuedExecutor {
  public:
    Executor executor() {
        return [this](std::function<void()> task) { _tasks.push_back(std::move(task)); };
    }
    // Runs the tasks in the order they were queued and then drops them, so a later run() calls
    // only what was queued since.
    void run() {
        for (std::size_t i = 0; i < _tasks.size(); ++i) {
            _tasks[i]();
        }
        _tasks.clear();
    }
    [[nodiscard]] std::size_t pending() const { return _tasks.size(); }

  private:
    std::vector<std::function<void()>> _tasks;
};

// Installs a handler of unhandled errors for the life of the test.
class CapturedUnhandledErrors {
  public:
    // The handler writes to `messages`, which is declared before `_previous` and so already exists
    // when the handler is installed.
    CapturedUnhandledErrors()
        : _previous(setUnhandledErrorHandler([this](const std::exception_ptr& error) {
            try {
                // An exception_ptr can't be read directly; rethrowing it gives access to the text.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                messages.push_back(e.what());
            }
        })) {}
    // The handler points at this object, so it must not stay installed after it.
    ~CapturedUnhandledErrors() { setUnhandledErrorHandler(_previous); }

    std::vector<std::string> messages;

  private:
    UnhandledErrorHandler _previous;
};

TEST(Observable, InlineSubscribersSeeEachChangeOnceAndOnlyChanges) {
    Observable<int> value(1);
    std::vector<int> seen;
    auto subscription = value.subscribe(
        inlineExecutor(), [&](const int& v) { seen.push_back(v); }, Observable<int>::Start::changesOnly);
    value.set(1);  // unchanged: nobody is told
    value.set(2);
    value.set(2);
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(value.value(), 3);

    std::vector<int> fromCurrent;
    auto second = value.subscribe(inlineExecutor(), [&](const int& v) { fromCurrent.push_back(v); },
                                  Observable<int>::Start::withCurrent);
    value.set(4);
    // The 3 is the value at the time of subscribing, the 4 the change after it.
    EXPECT_EQ(fromCurrent, (std::vector<int>{3, 4}));
}

TEST(Observable, ListenersRunOnTheirOwnExecutorInOrderAndNotAfterTheHandleIsDropped) {
    Observable<std::optional<std::string>> path(std::nullopt);
    QueuedExecutor gui;
    std::vector<std::optional<std::string>> seen;
    // Kept in an optional so that the test can destroy the handle early, without calling cancel().
    std::optional<Subscription> subscription =
        path.subscribe(gui.executor(), [&](const auto& v) { seen.push_back(v); },
                       Observable<std::optional<std::string>>::Start::withCurrent);
    path.set("/photos");
    path.set(std::nullopt);
    EXPECT_TRUE(seen.empty());  // nothing runs inside set()
    gui.run();
    // All three values arrive although the path was back at nullopt before anything ran: each
    // change is told, not just the state at delivery. The empty path counts as a value like the
    // others.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "/photos", std::nullopt}));

    path.set("/other");
    subscription.reset();  // a model that goes away before its queued update runs
    gui.run();
    // Still 3: the delivery of "/other" was queued, but dropping the handle keeps it from the
    // listener.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Observable, ValuesArriveInTheOrderSetWhicheverPostRunsFirst) {
    // Two threads set at once and their posts reach the executor in the opposite order.
    Observable<int> value(0);
    std::vector<std::function<void()>> queued;
    std::vector<int> seen;
    // This executor only stores the tasks, so that the test can run them in an order of its own.
    auto subscription =
        value.subscribe([&](std::function<void()> task) { queued.push_back(std::move(task)); },
                        [&](const int& v) { seen.push_back(v); }, Observable<int>::Start::withCurrent);
    value.set(1);
    value.set(2);
    // One post for the current value and one for each set.
    ASSERT_EQ(queued.size(), 3u);
    // If a post simply delivered the value it was made for, this would give 2, 0, 1. The order has
    // to come from the observable, not from the executor.
    queued[2]();  // the newest first
    queued[0]();
    queued[1]();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(Observable, AThrowingListenerIsReportedAndRemovedWhileOthersGoOn) {
    CapturedUnhandledErrors errors;
    Observable<int> value(0);
    int throwingCalls = 0;
    std::vector<int> seen;
    // Subscribed before the healthy listener, so the test would notice if a throw kept the later
    // subscribers from being told.
    auto throwing = value.subscribe(
        inlineExecutor(),
        [&](const int&) {
            ++throwingCalls;
            throw std::runtime_error("listener bug");
        },
        Observable<int>::Start::changesOnly);
    auto healthy = value.subscribe(
        inlineExecutor(), [&](const int& v) { seen.push_back(v); }, Observable<int>::Start::changesOnly);
    value.set(1);
    value.set(2);
    // Only set(1) reached this listener; it was gone by set(2), so there is also just one report.
    EXPECT_EQ(throwingCalls, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(errors.messages, std::vector<std::string>{"listener bug"});
}

TEST(Observable, AListenerCanEndItsOwnSubscriptionAndCancelWaitsForARunningCall) {
    Observable<int> value(0);
    // Declared before subscribing so that the listener can cancel it from inside. With changesOnly
    // the listener isn't called for the value 0, when the handle would not have been assigned yet.
    Subscription self;
    int calls = 0;
    self = value.subscribe(
        inlineExecutor(),
        [&](const int&) {
            ++calls;
            // Cancelling waits for a running call to finish, as the second half shows. Here the
            // running call is this one, so it must not wait for itself.
            self.cancel();
        },
        Observable<int>::Start::changesOnly);
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, 1);

    WorkPool other(1);
    std::promise<void> entered;
    // Written on the pool's thread and read on the test's thread.
    std::atomic<bool> finished{false};
    auto slow = value.subscribe(
        other.executor(),
        [&](const int&) {
            entered.set_value();
            // Keeps the call running long enough for cancel() to arrive in the middle of it.
            std::this_thread::sleep_for(50ms);
            finished = true;
        },
        Observable<int>::Start::changesOnly);
    value.set(3);
    // Without this wait, cancel() could come before the delivery has started; the listener would
    // then never run and `finished` would stay false.
    entered.get_future().wait();
    slow.cancel();
    EXPECT_TRUE(finished.load());
}

TEST(Observable, ManyThreadsSettingEndWithEverySubscriberAtTheLastValue) {
    Observable<int> value(0);
    WorkPool delivery(1);
    std::atomic<int> last{-1};
    auto subscription = value.subscribe(
        delivery.executor(), [&](const int& v) { last = v; }, Observable<int>::Start::changesOnly);
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&value, t] {
            for (int i = 1; i <= 1000; ++i) {
                // Each thread has its own range, 1 to 1000 for t = 0 and 3001 to 4000 for t = 3,
                // so no two sets use the same value.
                value.set(t * 1000 + i);
            }
        });
    }
    for (auto& setter : setters) {
        setter.join();
    }
    // Set after the joins, so it is certain to be the last one, and it lies outside all the
    // threads' ranges, so it can't be mistaken for one of theirs.
    value.set(-7);
    // The check below relies on the queued deliveries having run by the time close() returns.
    delivery.close();
    EXPECT_EQ(last.load(), -7);
}

// ---------------------------------------------------------------------------------------------------------
// A piece of work's events: every one told, then the error and the end.

using Events = Observable<int>;

// What a subscriber saw, as text: "1", "2", "error: ...", "end".
struct Seen {
    // Workers of the pool append while the test's thread polls, so both sides take the lock.
    std::mutex mutex;
    std::vector<std::string> items;

    // The callbacks point at this object, so it has to outlive the subscription; the tests declare
    // it first.
    Events::Observer observer() {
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
    // A copy made under the lock, which the caller can compare while events still arrive.
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return items;
    }
};

// Both ends are included: texts(1, 3) gives "1", "2", "3". If `from` is above `to`, the result is
// empty.
std::vector<std::string> texts(int from, int to) {
    std::vector<std::string> result;
    for (int i = from; i <= to; ++i) {
        result.push_back(std::to_string(i));
    }
    return result;
}

TEST(ObservableEvents, DeliversEveryEventInOrderThenTheEndOnTheSubscribersExecutor) {
    Events stream(Events::Replay::allUntilFirstSubscriber);
    QueuedExecutor later;
    Seen seen;
    const auto subscription = stream.subscribe(later.executor(), seen.observer(), Events::Start::withCurrent);
    stream.add(1);
    stream.add(1);  // an event equal to the one before is told too
    stream.add(2);
    stream.close();
    stream.add(3);  // after the end: nothing
    EXPECT_TRUE(seen.get().empty());
    later.run();
    // The repeated 1 is what sets add() apart from set(), which would have skipped it.
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "1", "2", "end"}));
    EXPECT_TRUE(stream.isClosed());
}

TEST(ObservableEvents, AnErrorIsFollowedByTheEnd) {
    Events stream(Events::Replay::allUntilFirstSubscriber);
    Seen seen;
    const auto subscription = stream.subscribe(inlineExecutor(), seen.observer(), Events::Start::withCurrent);
    stream.add(1);
    stream.addError(std::make_exception_ptr(std::runtime_error("scan failed")));
    // The error has already ended the stream; closing it again must not tell a second "end".
    stream.close();
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "error: scan failed", "end"}));
}

TEST(ObservableEvents, TheFirstSubscriberGetsEveryEventALaterOneTheLatestAndTheEnd) {
    Events stream(Events::Replay::allUntilFirstSubscriber);
    // Nobody listens yet, and this replay mode keeps both events for the first subscriber. The
    // second one gets only the latest, 3, although it asks for the past in the same way.
    stream.add(1);
    stream.add(2);
    Seen during;
    const auto first = stream.subscribe(inlineExecutor(), during.observer(), Events::Start::withCurrent);
    stream.add(3);
    stream.close();
    Seen after;
    const auto second = stream.subscribe(inlineExecutor(), after.observer(), Events::Start::withCurrent);
    Seen changesOnly;
    const auto third = stream.subscribe(inlineExecutor(), changesOnly.observer(), Events::Start::changesOnly);
    EXPECT_EQ(during.get(), (std::vector<std::string>{"1", "2", "3", "end"}));
    EXPECT_EQ(after.get(), (std::vector<std::string>{"3", "end"}));
    // A subscriber that wants only changes isn't given the 3, but it is still told that the stream
    // has ended.
    EXPECT_EQ(changesOnly.get(), (std::vector<std::string>{"end"}));

    Events failed(Events::Replay::allUntilFirstSubscriber);
    // Never closed: the error alone is enough for a late subscriber to get the error and then the
    // end.
    failed.addError(std::make_exception_ptr(std::runtime_error("no folder")));
    Seen late;
    const auto fourth = failed.subscribe(inlineExecutor(), late.observer(), Events::Start::withCurrent);
    EXPECT_EQ(late.get(), (std::vector<std::string>{"error: no folder", "end"}));
}

// What a subscriber that comes late is given of the past, by replay and start.
TEST(ObservableEvents, WhatANewSubscriberSeesOfThePast) {
    struct Case {
        const char* name;
        Events::Replay replay;
        Events::Start start;
        std::vector<std::string> expected;
    };
    // The newest replayLimit numbers up to 1030: a limit of 10 would give 1021 to 1030. The limit
    // must be at most 1030 for this to work, since with 1031 the range would start at 0, which is
    // never added.
    std::vector<std::string> lastOfTheReplay = texts(1030 - static_cast<int>(Events::replayLimit) + 1, 1030);
    // Added after subscribing, so it arrives live in each case, whatever was replayed.
    lastOfTheReplay.push_back("1031");
    const std::vector<Case> cases = {
        {"replays what came before the first subscriber, up to the limit",
         Events::Replay::allUntilFirstSubscriber, Events::Start::withCurrent, lastOfTheReplay},
        {"a state's subscriber gets the latest value",
         Events::Replay::latest,
         Events::Start::withCurrent,
         {"1030", "1031"}},
        {"changes only", Events::Replay::allUntilFirstSubscriber, Events::Start::changesOnly, {"1031"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, so that its subscriber is the first one and gets the full
        // replay where the mode allows it.
        Events stream(c.replay);
        // All of these come before the subscription and so make up the past that the case is
        // about.
        for (int i = 1; i <= 1030; ++i) {
            stream.add(i);
        }
        Seen seen;
        const auto subscription = stream.subscribe(inlineExecutor(), seen.observer(), c.start);
        stream.add(1031);
        EXPECT_EQ(seen.get(), c.expected);
    }
}

TEST(ObservableEvents, ACancelledSubscriptionHearsNothingMore) {
    Events stream(Events::Replay::allUntilFirstSubscriber);
    QueuedExecutor later;
    Seen seen;
    auto subscription = stream.subscribe(later.executor(), seen.observer(), Events::Start::withCurrent);
    stream.add(1);
    subscription.cancel();  // before the queued delivery runs
    stream.close();
    // The delivery of 1 may still be in the queue; running it must not call the cancelled
    // observer.
    later.run();
    EXPECT_TRUE(seen.get().empty());
}

TEST(ObservableEvents, AListenerMayEndTheStreamAndAThrowingOneIsRemoved) {
    Events stream(Events::Replay::allUntilFirstSubscriber);
    Seen seen;
    // Inline delivery means that close() runs while add() is still in progress, and the end is
    // then told to the same observer.
    const auto closing = stream.subscribe(inlineExecutor(),
                                          {[&](const int& event) {
                                               seen.add(std::to_string(event));
                                               stream.close();  // from inside a delivery
                                           },
                                           {},
                                           [&] {
                                               seen.add("end");
                                           }},
                                          Events::Start::withCurrent);
    // Installed before the events are added, so that the listener's exception ends up in
    // `messages`.
    CapturedUnhandledErrors errors;
    Events other(Events::Replay::allUntilFirstSubscriber);
    int calls = 0;
    const auto throwing = other.subscribe(inlineExecutor(),
                                          {[&](const int&) {
                                               ++calls;
                                               throw std::runtime_error("listener bug");
                                           },
                                           {},
                                           {}},
                                          Events::Start::withCurrent);
    other.add(1);
    other.add(2);
    stream.add(1);
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"1", "end"}));
    // The second event no longer reaches the listener, as its first throw removed it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errors.messages, std::vector<std::string>{"listener bug"});
}

// Events added from several threads under the adder's own ordering reach a pool subscriber in that order.
TEST(ObservableEvents, KeepsTheOrderAcrossThreadsOfThePool) {
    WorkPool pool(3);
    Events stream(Events::Replay::allUntilFirstSubscriber);
    Seen seen;
    const auto subscription = stream.subscribe(pool.executor(), seen.observer(), Events::Start::withCurrent);
    std::mutex order;
    int next = 0;
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                // Held across both the increment and the add. Otherwise a thread could take a
                // number and be overtaken before adding it, and the expected order would no longer
                // be defined.
                std::lock_guard lock(order);
                stream.add(++next);
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    // The adders have all finished by now, so no event comes after the end and gets dropped.
    stream.close();
    // 4 times 250 events and the end. The wait is needed because the pool's workers deliver them
    // in the background.
    ASSERT_TRUE(test::eventually([&] { return seen.get().size() == 1001; }));
    auto expected = texts(1, 1000);
    expected.push_back("end");
    // Comparing the whole list shows that nothing is lost, doubled or out of place, and that the
    // end comes last.
    EXPECT_EQ(seen.get(), expected);
}

}  // namespace
}  // namespace quorvel
