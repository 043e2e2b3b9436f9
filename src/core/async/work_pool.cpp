#include "src/core/async/work_pool.hpp"

namespace quorvel {

WorkPool::WorkPool(std::size_t threadCount) {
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
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    _wakeUp.notify_one();
}

void WorkPool::_run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wakeUp.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            if (_tasks.empty()) {
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        task();
    }
}

}  // namespace quorvel
