#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "src/core/async/executor.hpp"
#include "src/core/async/subscription.hpp"
#include "src/core/async/unhandled_error.hpp"

namespace quorvel {

// A value that tells its subscribers when it changes: the one way services announce their state (the
// server's running state, the automatic start, the source folder) to the window and to each other.
//
// - Each subscriber names the executor its listener runs on: inline for plain C++ code and tests, the GUI
//   thread for the window's models. Setting the value only posts to the executors; it never waits for a
//   listener.
// - A subscriber sees the values in the order they were set and never an older value after a newer one
//   (when two threads set at once, the one that loses the race may not be seen at all: the latest wins).
// - Setting the value it already holds tells nobody.
// - Dropping or cancelling the Subscription ends it: once that returns, its listener is not called again
//   and a call running on another thread has finished (a listener may end its own subscription).
// - A listener that throws is removed, and its failure goes to the unhandled-error handler (logged).
//
// Safe from any thread. The listener must not block on a thread that waits for its subscription to end.
template <typename T>
class Observable {
  public:
    using Listener = std::function<void(const T&)>;

    // Whether a new subscriber first receives the value held when it subscribes.
    enum class Start { withCurrent, changesOnly };

    explicit Observable(T initial) : _state(std::make_shared<State>(std::move(initial))) {}

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] T value() const {
        std::lock_guard lock(_state->mutex);
        return _state->value;
    }

    void set(T value) {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(_state->mutex);
            if (_state->value == value) {
                return;
            }
            _state->value = value;
            version = ++_state->version;
            subscribers = _state->subscribers;
        }
        for (const auto& subscriber : subscribers) {
            _post(subscriber, value, version);
        }
    }

    [[nodiscard]] Subscription subscribe(Executor executor, Listener listener,
                                         Start start = Start::changesOnly) {
        auto subscriber = std::make_shared<Subscriber>(std::move(executor), std::move(listener));
        std::optional<std::pair<T, std::uint64_t>> current;
        {
            std::lock_guard lock(_state->mutex);
            _state->subscribers.push_back(subscriber);
            if (start == Start::withCurrent) {
                current.emplace(_state->value, _state->version);
            }
        }
        if (current) {
            _post(subscriber, std::move(current->first), current->second);
        }
        std::weak_ptr<State> weakState = _state;
        return Subscription([weakState, subscriber] {
            subscriber->deactivate();
            if (const auto state = weakState.lock()) {
                state->remove(subscriber);
            }
        });
    }

  private:
    class Subscriber {
      public:
        Subscriber(Executor executor, Listener listener)
            : executor(std::move(executor)), _listener(std::move(listener)) {}

        // Calls the listener with a value newer than every value it has seen; false when it threw.
        bool deliver(const T& value, std::uint64_t version) {
            std::lock_guard lock(_mutex);
            if (!_active || (_seenAny && version <= _lastVersion)) {
                return true;
            }
            _seenAny = true;
            _lastVersion = version;
            try {
                _listener(value);
                return true;
            } catch (...) {
                _active = false;
                reportUnhandledError(std::current_exception());
                return false;
            }
        }

        void deactivate() {
            std::lock_guard lock(_mutex);
            _active = false;
        }

        const Executor executor;

      private:
        // Recursive, so that a listener can end its own subscription from inside a call.
        std::recursive_mutex _mutex;
        bool _active{true};
        bool _seenAny{false};
        std::uint64_t _lastVersion{0};
        Listener _listener;
    };

    struct State {
        explicit State(T initial) : value(std::move(initial)) {}

        void remove(const std::shared_ptr<Subscriber>& subscriber) {
            std::lock_guard lock(mutex);
            std::erase(subscribers, subscriber);
        }

        std::mutex mutex;
        T value;
        std::uint64_t version{0};
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    void _post(const std::shared_ptr<Subscriber>& subscriber, T value, std::uint64_t version) {
        std::weak_ptr<State> weakState = _state;
        try {
            subscriber->executor([subscriber, weakState, value = std::move(value), version] {
                if (!subscriber->deliver(value, version)) {
                    if (const auto state = weakState.lock()) {
                        state->remove(subscriber);
                    }
                }
            });
        } catch (...) {
            reportUnhandledError(std::current_exception());  // the executor refused the task
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace quorvel
