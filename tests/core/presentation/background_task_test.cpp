/*
 * Runs work on a pool of two threads and checks what comes back to the test's own thread, which
 * plays the GUI thread. The result or the exception of the work goes to a continuation tied to a
 * QObject context, and arrives while waitUntil() or processEventsFor() lets events run. For the
 * length of each test a handler counts the errors nobody else took.
 */
#include "src/core/presentation/background_task.hpp"

#include <QThread>
#include <atomic>

#include <gtest/gtest.h>

#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

class BackgroundTaskTest : public ::testing::Test {
  protected:
    BackgroundTaskTest() {
        // The handler captures this, so the destructor has to put the previous one back before the
        // fixture is gone.
        _previous = setUnhandledErrorHandler([this](const std::exception_ptr&) { ++unhandled; });
    }
    ~BackgroundTaskTest() override { setUnhandledErrorHandler(_previous); }

    WorkPool pool{2};
    std::atomic<int> unhandled{0};

  private:
    UnhandledErrorHandler _previous;
};

TEST_F(BackgroundTaskTest, WorksOffTheGuiThreadAndContinuesOnIt) {
    QObject context;
    // Written on the pool's thread without a lock. It is read only after the continuation, which
    // follows the work, has set result.
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    // 0 stands for "not arrived yet", which is why the work returns another number.
    int result = 0;
    runInBackground(
        pool.executor(), &context,
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](const std::exception_ptr& failure, int value) {
            EXPECT_FALSE(failure);
            doneThread = QThread::currentThread();
            result = value;
        });
    ASSERT_TRUE(waitUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST_F(BackgroundTaskTest, HandsTheFailureToTheContinuation) {
    QObject context;
    std::string text;
    runInBackground(
        pool.executor(), &context, [] { throw std::runtime_error("disk gone"); },
        [&text](const std::exception_ptr& failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                text = e.what();
            }
        });
    ASSERT_TRUE(waitUntil([&] { return !text.empty(); }));
    EXPECT_EQ(text, "disk gone");
}

TEST_F(BackgroundTaskTest, AContinuationThatThrowsIsAnUnhandledError) {
    QObject context;
    runInBackground(
        pool.executor(), &context, [] {},
        [](const std::exception_ptr&) { throw std::runtime_error("bad state"); });
    EXPECT_TRUE(waitUntil([&] { return unhandled == 1; }));
}

TEST_F(BackgroundTaskTest, AContextGoneBeforeTheWorkEndsReceivesNothing) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    bool continued = false;
    auto context = std::make_unique<QObject>();
    runInBackground(
        pool.executor(), context.get(),
        [&] {
            // Holds the work back until the context has been destroyed, so the order the test is
            // about does not depend on timing.
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
            finished = true;
        },
        [&continued](const std::exception_ptr&) { continued = true; });
    context.reset();
    release = true;
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    // finished is set before the work returns, so a wrong continuation could still be on its way;
    // these 50 ms give it time to show.
    processEventsFor(50ms);
    EXPECT_FALSE(continued);
}

TEST_F(BackgroundTaskTest, TheGuiExecutorKeepsTheOrderOfItsTasks) {
    QObject context;
    std::vector<int> order;
    const Executor gui = guiExecutor(&context);
    std::thread poster([&gui, &order] {
        for (int i = 0; i < 100; ++i) {
            gui([&order, i] { order.push_back(i); });
        }
    });
    // This blocks the thread context lives on, so all 100 tasks are posted from the other thread
    // before an event is handled here.
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

}  // namespace
}  // namespace quorvel::test
