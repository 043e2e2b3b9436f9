#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "src/core/async/executor.hpp"
#include "src/core/async/unhandled_error.hpp"

namespace quorvel {

// An executor that runs each task on a thread of its own: for tasks that wait on something outside the
// program for an unbounded time (a text viewer until the user closes it), which must neither hold a thread
// of the work pool nor wait for one another. A task that throws has its failure handed to the
// unhandled-error handler. Destruction waits for the tasks still running.
class ThreadPerTask {
  public:
    ThreadPerTask() = default;
    ~ThreadPerTask() {
        std::lock_guard lock(_mutex);
        _tasks.clear();  // joins
    }
    ThreadPerTask(const ThreadPerTask&) = delete;
    ThreadPerTask& operator=(const ThreadPerTask&) = delete;

    [[nodiscard]] Executor executor() {
        return [this](std::function<void()> task) {
            _start(std::move(task));
        };
    }

  private:
    struct Task {
        std::atomic<bool> done{false};
        std::jthread thread;
    };

    void _start(std::function<void()> work) {
        std::lock_guard lock(_mutex);
        _tasks.remove_if([](const Task& task) { return task.done.load(); });  // joins the finished ones
        Task& task = _tasks.emplace_back();
        task.thread = std::jthread([&task, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                reportUnhandledError(std::current_exception());
            }
            task.done = true;
        });
    }

    std::mutex _mutex;
    std::list<Task> _tasks;
};

}  // namespace quorvel
