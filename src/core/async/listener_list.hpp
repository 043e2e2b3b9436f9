#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "src/core/async/subscription.hpp"

namespace quorvel {

// Listeners of values of type T, safe to add, cancel and notify from any thread. Notifying calls each
// listener on the notifying thread, in the order they were added, outside of any lock of the list.
template <typename T>
class ListenerList {
  public:
    class Listener {
      public:
        explicit Listener(std::function<void(const T&)> function) : _function(std::move(function)) {}

        // Calls the listener unless it was cancelled.
        void notify(const T& value) {
            std::lock_guard lock(_mutex);
            if (_active) {
                _function(value);
            }
        }
        void deactivate() {
            std::lock_guard lock(_mutex);
            _active = false;
        }

      private:
        // Recursive, so that a listener can cancel its own subscription from inside a call.
        std::recursive_mutex _mutex;
        bool _active{true};
        std::function<void(const T&)> _function;
    };

    // The listener stays registered until the subscription is cancelled or destroyed.
    [[nodiscard]] Subscription add(std::function<void(const T&)> function) {
        return add(std::make_shared<Listener>(std::move(function)));
    }
    [[nodiscard]] Subscription add(const std::shared_ptr<Listener>& listener) {
        {
            std::lock_guard lock(_state->mutex);
            _state->listeners.push_back(listener);
        }
        std::weak_ptr<State> weakState = _state;
        return Subscription([weakState, listener] {
            listener->deactivate();
            if (const auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->listeners, listener);
            }
        });
    }

    [[nodiscard]] std::vector<std::shared_ptr<Listener>> snapshot() const {
        std::lock_guard lock(_state->mutex);
        return _state->listeners;
    }

    void notify(const T& value) const {
        for (const auto& listener : snapshot()) {
            listener->notify(value);
        }
    }

  private:
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Listener>> listeners;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace quorvel
