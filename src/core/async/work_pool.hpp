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
class WorkPool {
  public:
    explicit WorkPool(std::size_t threadCount);
    ~WorkPool();

    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues a task. A task must not throw; an exception escaping it ends the process.
    void post(std::function<void()> task);

    [[nodiscard]] std::size_t threadCount() const noexcept { return _threads.size(); }

  private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::deque<std::function<void()>> _tasks;
    bool _stopping{false};
    std::vector<std::thread> _threads;
};

}  // namespace quorvel
