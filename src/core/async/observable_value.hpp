#pragma once

#include <functional>
#include <mutex>

#include "src/core/async/listener_list.hpp"

namespace quorvel {

// A value that tells its listeners when it changes. Setting the value it already holds notifies nobody.
// Safe from any thread; listeners run on the thread that set the value, in the order they subscribed.
template <typename T>
class ObservableValue {
  public:
    explicit ObservableValue(T initial) : _value(std::move(initial)) {}

    [[nodiscard]] T value() const {
        std::lock_guard lock(_mutex);
        return _value;
    }

    void set(T value) {
        {
            std::lock_guard lock(_mutex);
            if (_value == value) {
                return;
            }
            _value = value;
        }
        _listeners.notify(value);
    }

    // The listener receives each later change (not the current value).
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> listener) {
        return _listeners.add(std::move(listener));
    }

  private:
    mutable std::mutex _mutex;
    T _value;
    ListenerList<T> _listeners;
};

}  // namespace quorvel
