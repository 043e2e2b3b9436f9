#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "src/core/async/listener_list.hpp"
#include "src/core/async/work_pool.hpp"

namespace quorvel {

// A stream of values with any number of listeners and asynchronous delivery: add() returns at once and
// every listener receives the values later, in the order added, on the stream's own delivery thread.
// The stream remembers its latest value, so that a new listener can start from it.
template <typename T>
class BroadcastStream {
  public:
    explicit BroadcastStream(T initial) : _latest(std::move(initial)) {}

    void add(T value) {
        std::lock_guard lock(_mutex);
        _latest = value;
        for (const auto& listener : _listeners.snapshot()) {
            _delivery.post([listener, value] { listener->notify(value); });
        }
    }

    // The listener first receives the latest value, then every value added after it subscribed.
    [[nodiscard]] Subscription listenWithLatest(std::function<void(const T&)> function) {
        auto listener = std::make_shared<typename ListenerList<T>::Listener>(std::move(function));
        std::lock_guard lock(_mutex);
        auto subscription = _listeners.add(listener);
        _delivery.post([listener, value = _latest] { listener->notify(value); });
        return subscription;
    }

    [[nodiscard]] T latest() const {
        std::lock_guard lock(_mutex);
        return _latest;
    }

  private:
    mutable std::mutex _mutex;
    T _latest;
    ListenerList<T> _listeners;
    WorkPool _delivery{1};  // one thread: values arrive in order
};

}  // namespace quorvel
