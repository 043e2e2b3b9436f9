#include "src/core/async/work_pool.hpp"

#include <algorithm>

namespace quorvel {

std::size_t WorkPool::defaultThreadCount() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

WorkPool::WorkPool(std::size_t threadCount) {
    _looking = threadCount;  // every thread starts by looking for a task
    _threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        _threads.emplace_back([this] { _run(); });
    }
}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wakeUp.notify_all();
    for (auto& thread : _threads) {
        thread.join();
    }
}

void WorkPool::post(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
        if (_looking == 0 && _sleeping > 0) {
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

void WorkPool::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (!_tasks.empty()) {
            std::function<void()> task = std::move(_tasks.front());
            _tasks.pop_front();
            --_looking;
            // More tasks and nobody else to take them: pass the wake-up on.
            const bool wakeNext = !_tasks.empty() && _looking == 0 && _sleeping > 0;
            if (wakeNext) {
                --_sleeping;
                ++_looking;
                ++_wakeUps;
            }
            lock.unlock();
            if (wakeNext) {
                _wakeUp.notify_one();
            }
            task();
            task = nullptr;  // what it holds goes now, not under the lock
            lock.lock();
            ++_looking;
            continue;
        }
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
