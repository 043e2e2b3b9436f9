#include "src/core/async/work_pool.hpp"

#include <algorithm>

#include "src/core/async/unhandled_error.hpp"

namespace quorvel {

std::size_t WorkPool::defaultThreadCount() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency()) + 1;
}

WorkPool::WorkPool(std::size_t threadCount)
    : _threadCount(threadCount), _backgroundLimit(threadCount > 1 ? threadCount - 1 : 1) {
    _looking = threadCount;  // every thread starts by looking for a task
    _threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        _threads.emplace_back([this] { _run(); });
    }
}

WorkPool::~WorkPool() {
    close();
}

void WorkPool::close() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) {
            return;
        }
        _stopping = true;
    }
    _wakeUp.notify_all();
    for (auto& thread : _threads) {
        thread.join();
    }
}

void WorkPool::post(std::function<void()> task, Lane lane, std::stop_token stop) {
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        if (_stopping) {
            return;  // closed, or closing: only what was queued before still runs
        }
        (lane == Lane::request ? _requests : _background).push_back(Task{std::move(task), std::move(stop)});
        // A background task that may not start yet is taken by the thread whose background task ends.
        if (_looking == 0 && _sleeping > 0 && _nextQueue() != nullptr) {
            --_sleeping;
            ++_looking;
            ++_wakeUps;
            wake = true;
        }
    }
    if (wake) {
        _wakeUp.notify_one();
    }
}

void WorkPool::post(TaskGroup& group, std::function<void()> task, Lane lane) {
    post(group.add(std::move(task)), lane, group.stopToken());
}

std::size_t WorkPool::idleThreadCount() const {
    std::lock_guard lock(_mutex);
    return _sleeping;
}

Executor WorkPool::executor(Lane lane) {
    return [this, lane](std::function<void()> task) { post(std::move(task), lane); };
}

std::deque<WorkPool::Task>* WorkPool::_nextQueue() {
    if (!_requests.empty()) {
        return &_requests;
    }
    if (!_background.empty() && _backgroundRunning < _backgroundLimit) {
        return &_background;
    }
    return nullptr;
}

void WorkPool::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (std::deque<Task>* queue = _nextQueue()) {
            const bool background = queue == &_background;
            Task task = std::move(queue->front());
            queue->pop_front();
            --_looking;
            if (background) {
                ++_backgroundRunning;
            }
            // More tasks that may start and nobody else to take them: pass the wake-up on.
            const bool wakeNext = _nextQueue() != nullptr && _looking == 0 && _sleeping > 0;
            if (wakeNext) {
                --_sleeping;
                ++_looking;
                ++_wakeUps;
            }
            lock.unlock();
            if (wakeNext) {
                _wakeUp.notify_one();
            }
            if (!task.stop.stop_requested()) {
                try {
                    task.run();
                } catch (...) {
                    reportUnhandledError(std::current_exception());
                }
            }
            task = Task{};  // what it holds goes now, not under the lock
            lock.lock();
            if (background) {
                --_backgroundRunning;
            }
            ++_looking;
            continue;
        }
        // Closing: nothing left that this thread may start (background tasks still queued are taken by the
        // threads running the others).
        if (_stopping) {
            --_looking;
            return;
        }
        --_looking;
        ++_sleeping;
        _wakeUp.wait(lock, [this] { return _wakeUps != 0 || _stopping; });
        if (_wakeUps != 0) {
            --_wakeUps;  // the poster counted this thread as looking already
        } else {
            --_sleeping;
            ++_looking;
        }
    }
}

}  // namespace quorvel
