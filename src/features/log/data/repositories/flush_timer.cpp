/*
 * Runs one worker thread that sleeps until a deadline is set, waits for it to pass and then calls
 * the callback once. The public methods change only state shared under the mutex; start and the
 * destructor also wake the worker.
 */
#include "src/features/log/data/repositories/flush_timer.hpp"

namespace quorvel {

ThreadFlushTimer::ThreadFlushTimer() : _thread([this] { _run(); }) {}

ThreadFlushTimer::~ThreadFlushTimer() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _thread.join();
}

void ThreadFlushTimer::setCallback(std::function<void()> callback) {
    std::lock_guard lock(_mutex);
    _callback = std::move(callback);
}

void ThreadFlushTimer::start(std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(_mutex);
        if (_deadline) {
            return;
        }
        _deadline = std::chrono::steady_clock::now() + delay;
    }
    _changed.notify_all();
}

void ThreadFlushTimer::cancel() {
    std::lock_guard lock(_mutex);
    _deadline.reset();
}

bool ThreadFlushTimer::isPending() const {
    std::lock_guard lock(_mutex);
    return _deadline.has_value();
}

void ThreadFlushTimer::_run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (!_deadline) {
            _changed.wait(lock);
            continue;
        }
        // The deadline may have been cancelled or replaced during the wait, so its presence and
        // time are tested again.
        if (_changed.wait_until(lock, *_deadline) == std::cv_status::timeout && _deadline &&
            std::chrono::steady_clock::now() >= *_deadline) {
            // Cleared before the call, so a start made from the callback sets a new deadline and
            // is not ignored as already pending.
            _deadline.reset();
            auto callback = _callback;
            lock.unlock();
            if (callback) {
                callback();
            }
            lock.lock();
        }
    }
}

}  // namespace quorvel
