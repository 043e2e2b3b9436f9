#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "src/core/async/executor.hpp"
#include "src/core/async/unhandled_error.hpp"

namespace quorvel {

// Runs tasks one at a time, in the order posted, on an executor that may run several at once (the work
// pool): the work of one upload, say, which must be written in order. The queue stays alive while it has
// tasks to run. Thread-safe.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
  public:
    static std::shared_ptr<SerialQueue> create(Executor executor) {
        return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(executor)));
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(_mutex);
            _tasks.push_back(std::move(task));
            if (_running) {
                return;
            }
            _running = true;
        }
        _executor([self = shared_from_this()] { self->_runOne(); });
    }

  private:
    explicit SerialQueue(Executor executor) : _executor(std::move(executor)) {}

    // One task per turn of the executor, so that a long series (an upload of hundreds of pieces) lets the
    // work of others in between.
    void _runOne() {
        std::function<void()> task;
        {
            std::lock_guard lock(_mutex);
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            reportUnhandledError(std::current_exception());
        }
        {
            std::lock_guard lock(_mutex);
            if (_tasks.empty()) {
                _running = false;
                return;
            }
        }
        _executor([self = shared_from_this()] { self->_runOne(); });
    }

    const Executor _executor;
    std::mutex _mutex;
    std::deque<std::function<void()>> _tasks;
    bool _running{false};
};

}  // namespace quorvel
