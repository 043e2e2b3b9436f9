#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "src/core/async/executor.hpp"
#include "src/core/async/task_group.hpp"

namespace quorvel {

// A small fixed pool of threads for everything that blocks or burns CPU: store calls (the source folder
// may sit on a slow network share) and image work.
//
// Two lanes: request work (handlers of the devices' requests), and background work (regeneration of
// thumbnails, folder migration) that a thread takes only when no request work is waiting, and on at most
// every thread but one: however long its tasks, a request never waits for one of them to end. Within a
// lane tasks start in the order posted, several at a time. (A pool of one thread runs both lanes on it.)
//
// A task may carry a stop token: once a stop is requested, the task is dropped if it has not started (a
// task that has started can watch the same token). A task that throws has its failure handed to the
// unhandled-error handler (logged); the thread goes on.
//
// close() (or destruction) runs the tasks queued before it, then joins the threads; a task posted once
// closing has begun is dropped (a task that is about to run and posts a continuation sees it dropped).
//
// Hand-off: waking a sleeping thread costs a system call in post() and a context switch, as much as a short
// store call itself. So post() wakes a sleeping thread only when no thread is about to look at the queue
// anyway (one that has just finished a task, or was woken and has not taken one yet); a thread that takes a
// task while more are queued wakes the next one, so that a burst still spreads over every thread. Threads
// do not spin while idle: on a computer of two cores that serves its clients from the same cores, the
// spinning costs more than the wake-ups it saves (measured with bench/uploads.sh).
class WorkPool {
  public:
    enum class Lane { request, background };

    explicit WorkPool(std::size_t threadCount);
    ~WorkPool();

    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The number of threads for a pool of store calls and image work on this computer: one per core, at
    // least two (a store call that waits on a network share must not hold up every other one), and one
    // more, which background work leaves to requests. So a regeneration still works on every core (its
    // image work runs on the plugin's threads while its pool threads wait) and a device's request does not
    // wait for a photo (measured with bench/regeneration.sh).
    [[nodiscard]] static std::size_t defaultThreadCount();

    // Queues a task. Callable from any thread, tasks of the pool included.
    void post(std::function<void()> task, Lane lane = Lane::request, std::stop_token stop = {});
    // Queues a task as a member of the group, with the group's stop token: once the group is stopped, the
    // task is dropped unless it has started.
    void post(TaskGroup& group, std::function<void()> task, Lane lane = Lane::request);

    // Posting as an executor (request lane unless told).
    [[nodiscard]] Executor executor(Lane lane = Lane::request);

    // Runs what is queued, then joins the threads; posts from then on are dropped. Not from a task of the
    // pool. Further calls do nothing.
    void close();

    [[nodiscard]] std::size_t threadCount() const noexcept { return _threadCount; }
    // How many background tasks may run at once: every thread but one (the one thread of a pool of one).
    [[nodiscard]] std::size_t backgroundThreadCount() const noexcept { return _backgroundLimit; }
    // The threads asleep for want of a task they may start (for tests and diagnostics).
    [[nodiscard]] std::size_t idleThreadCount() const;

  private:
    struct Task {
        std::function<void()> run;
        std::stop_token stop;
    };

    void _run();
    // The queue a looking thread takes its next task from; none when no task may start now. Under _mutex.
    [[nodiscard]] std::deque<Task>* _nextQueue();

    const std::size_t _threadCount;
    const std::size_t _backgroundLimit;
    mutable std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::deque<Task> _requests;
    std::deque<Task> _background;
    // Threads awake without a task (about to look at the queue, or woken and not yet running), wake-ups
    // sent and not yet taken, and threads asleep. Under _mutex.
    std::size_t _looking{0};
    std::size_t _wakeUps{0};
    std::size_t _sleeping{0};
    std::size_t _backgroundRunning{0};
    bool _stopping{false};
    std::vector<std::thread> _threads;
};

}  // namespace quorvel
