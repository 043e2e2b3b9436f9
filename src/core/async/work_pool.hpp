#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// A small fixed pool of threads for everything that blocks or burns CPU: store calls (the source folder
// may sit on a slow network share) and image work. Tasks run in the order posted, several at a time.
// Destruction runs the tasks already posted, then joins the threads.
//
// Hand-off: waking a sleeping thread costs a system call in post() and a context switch, as much as a short
// store call itself. So post() wakes a sleeping thread only when no thread is about to look at the queue
// anyway (one that has just finished a task, or was woken and has not taken one yet); a thread that takes a
// task while more are queued wakes the next one, so that a burst still spreads over every thread. Threads
// do not spin while idle: on a computer of two cores that serves its clients from the same cores, the
// spinning costs more than the wake-ups it saves (measured with bench/uploads.sh).
class WorkPool {
  public:
    explicit WorkPool(std::size_t threadCount);
    ~WorkPool();

    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The number of threads for a pool of store calls and image work on this computer: one per core,
    // at least two (a store call that waits on a network share must not hold up every other one).
    [[nodiscard]] static std::size_t defaultThreadCount();

    // Queues a task. A task must not throw; an exception escaping it ends the process.
    void post(std::function<void()> task);

    [[nodiscard]] std::size_t threadCount() const noexcept { return _threads.size(); }

  private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::deque<std::function<void()>> _tasks;
    // Threads awake without a task (about to look at the queue, or woken and not yet running), wake-ups
    // sent and not yet taken, and threads asleep. Under _mutex.
    std::size_t _looking{0};
    std::size_t _wakeUps{0};
    std::size_t _sleeping{0};
    bool _stopping{false};
    std::vector<std::thread> _threads;
};

}  // namespace quorvel
