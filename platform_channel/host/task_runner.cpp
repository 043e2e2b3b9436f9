/*
 * Runs queued tasks one at a time on its own thread. Callers append under the mutex; the loop
 * takes the oldest task under it and runs it unlocked, so a task may post more. Stopping refuses
 * new tasks, and the loop ends once the queue is empty.
 */
#include "platform_channel/host/task_runner.hpp"

#include <future>

namespace platform_channel {

// _thread is the last member, so the mutex, queue and flag exist before _run uses them.
TaskRunner::TaskRunner(ErrorReporter reportError)
    : _reportError(std::move(reportError)), _thread([this] { _run(); }) {}

TaskRunner::~TaskRunner() {
    stop();
}

bool TaskRunner::post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) {
            return false;
        }
        _tasks.push_back(std::move(task));
    }
    _wakeUp.notify_one();
    return true;
}

void TaskRunner::runAndWait(const std::function<void()>& task) {
    if (runsTasksOnCurrentThread()) {
        task();
        return;
    }
    // Carries the end or the exception of the task to the future; capturing by reference holds
    // because this call waits until the task has run.
    std::packaged_task<void()> packaged([&task] { task(); });
    auto done = packaged.get_future();
    if (!post([&packaged] { packaged(); })) {
        packaged();  // the thread is stopping: run here rather than never
    }
    done.get();
}

bool TaskRunner::runsTasksOnCurrentThread() const noexcept {
    return std::this_thread::get_id() == _thread.get_id();
}

void TaskRunner::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wakeUp.notify_one();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void TaskRunner::_run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wakeUp.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            // Queued tasks come before the stop flag: with two waiting at stop(), both run and the
            // third pass returns.
            if (_tasks.empty()) {
                return;  // stopping, and everything posted has run
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            if (_reportError) {
                _reportError(std::current_exception());
            }
        }
    }
}

}  // namespace platform_channel
