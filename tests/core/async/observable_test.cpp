#include "src/core/async/observable.hpp"

#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/async/work_pool.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Tasks queued until run() is called: an executor like the GUI thread's event loop.
class QueuedExecutor {
  public:
    Executor executor() {
        return [this](std::function<void()> task) { _tasks.push_back(std::move(task)); };
    }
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
    CapturedUnhandledErrors()
        : _previous(setUnhandledErrorHandler([this](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                messages.push_back(e.what());
            }
        })) {}
    ~CapturedUnhandledErrors() { setUnhandledErrorHandler(_previous); }

    std::vector<std::string> messages;

  private:
    UnhandledErrorHandler _previous;
};

TEST(Observable, InlineSubscribersSeeEachChangeOnceAndOnlyChanges) {
    Observable<int> value(1);
    std::vector<int> seen;
    auto subscription = value.subscribe(inlineExecutor(), [&](const int& v) { seen.push_back(v); });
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
    EXPECT_EQ(fromCurrent, (std::vector<int>{3, 4}));
}

TEST(Observable, ListenersRunOnTheirOwnExecutorInOrderAndNotAfterTheHandleIsDropped) {
    Observable<std::optional<std::string>> path(std::nullopt);
    QueuedExecutor gui;
    std::vector<std::optional<std::string>> seen;
    std::optional<Subscription> subscription =
        path.subscribe(gui.executor(), [&](const auto& v) { seen.push_back(v); },
                       Observable<std::optional<std::string>>::Start::withCurrent);
    path.set("/photos");
    path.set(std::nullopt);
    EXPECT_TRUE(seen.empty());  // nothing runs inside set()
    gui.run();
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "/photos", std::nullopt}));

    path.set("/other");
    subscription.reset();  // a model that goes away before its queued update runs
    gui.run();
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Observable, AnOlderValueNeverArrivesAfterANewerOne) {
    // Two threads set at once and their posts reach the executor in the opposite order.
    Observable<int> value(0);
    std::vector<std::function<void()>> queued;
    std::vector<int> seen;
    auto subscription =
        value.subscribe([&](std::function<void()> task) { queued.push_back(std::move(task)); },
                        [&](const int& v) { seen.push_back(v); }, Observable<int>::Start::withCurrent);
    value.set(1);
    value.set(2);
    ASSERT_EQ(queued.size(), 3u);
    queued[2]();  // the newest first
    queued[0]();
    queued[1]();
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(Observable, AThrowingListenerIsReportedAndRemovedWhileOthersGoOn) {
    CapturedUnhandledErrors errors;
    Observable<int> value(0);
    int throwingCalls = 0;
    std::vector<int> seen;
    auto throwing = value.subscribe(inlineExecutor(), [&](const int&) {
        ++throwingCalls;
        throw std::runtime_error("listener bug");
    });
    auto healthy = value.subscribe(inlineExecutor(), [&](const int& v) { seen.push_back(v); });
    value.set(1);
    value.set(2);
    EXPECT_EQ(throwingCalls, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(errors.messages, std::vector<std::string>{"listener bug"});
}

TEST(Observable, AListenerCanEndItsOwnSubscriptionAndCancelWaitsForARunningCall) {
    Observable<int> value(0);
    Subscription self;
    int calls = 0;
    self = value.subscribe(inlineExecutor(), [&](const int&) {
        ++calls;
        self.cancel();
    });
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, 1);

    WorkPool other(1);
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    auto slow = value.subscribe(other.executor(), [&](const int&) {
        entered.set_value();
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    value.set(3);
    entered.get_future().wait();
    slow.cancel();
    EXPECT_TRUE(finished.load());
}

TEST(Observable, ManyThreadsSettingEndWithEverySubscriberAtTheLastValue) {
    Observable<int> value(0);
    WorkPool delivery(1);
    std::atomic<int> last{-1};
    auto subscription = value.subscribe(delivery.executor(), [&](const int& v) { last = v; });
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&value, t] {
            for (int i = 1; i <= 1000; ++i) {
                value.set(t * 1000 + i);
            }
        });
    }
    for (auto& setter : setters) {
        setter.join();
    }
    value.set(-7);
    delivery.close();
    EXPECT_EQ(last.load(), -7);
}

}  // namespace
}  // namespace quorvel
