#pragma once

#include <concepts>
#include <cstddef>
#include <deque>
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

// Values that tell their subscribers as they come: the one way services announce their state (the server's
// running state, the automatic start, the source folder) and the progress of their work (a regeneration
// run) to the window and to each other.
//
// - A state is made with its first value and changes with set(); setting the value it already holds tells
//   nobody. A piece of work is made without a value and tells each of its events with add(), then ends:
//   close(), or addError() (the error, then the end). Once ended, nothing more is told.
// - Each subscriber names the executor its listener runs on: inline for plain C++ code and tests, the GUI
//   thread for the window's models. Telling only posts to the executors; it never waits for a listener.
// - A subscriber sees every value in the order it was told (whichever of the posts its executor runs first,
//   and from whichever threads the values come), then the error (if any), then the end.
// - What a new subscriber sees of the past: with Start::changesOnly, nothing but the end when the
//   observable has ended already; with Start::withCurrent, also the latest value, or, when the observable
//   replays Replay::allUntilFirstSubscriber (a piece of work that starts before anybody can subscribe),
//   for the first subscriber every value told before it came (the last `replayLimit` of them).
// - Dropping or cancelling the Subscription ends it: once that returns, its listener is not called again
//   and a call running on another thread has finished (a listener may end its own subscription).
// - A listener that throws is removed, and its failure goes to the unhandled-error handler (logged).
//
// Safe from any thread. The listener must not block on a thread that waits for its subscription to end.
template <typename T>
class Observable {
  public:
    using Listener = std::function<void(const T&)>;
    struct Observer {
        Listener onValue;
        std::function<void(const std::exception_ptr&)> onError;
        std::function<void()> onDone;
    };

    enum class Start { withCurrent, changesOnly };
    enum class Replay { latest, allUntilFirstSubscriber };
    static constexpr std::size_t replayLimit = 1024;

    // A state, holding its first value.
    explicit Observable(T initial) : _state(std::make_shared<State>(Replay::latest)) {
        _state->latest.emplace(std::move(initial));
    }
    // No value until the first is told.
    explicit Observable(Replay replay = Replay::latest) : _state(std::make_shared<State>(replay)) {}

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // The latest value; std::bad_optional_access when none was ever told.
    [[nodiscard]] T value() const {
        std::lock_guard lock(_state->mutex);
        return _state->latest.value();
    }

    void set(T value) requires std::equality_comparable<T> {
        _tell(Item{Item::Kind::value, std::move(value), nullptr}, true);
    }
    void add(T value) { _tell(Item{Item::Kind::value, std::move(value), nullptr}, false); }
    // Tells the error, then ends.
    void addError(std::exception_ptr error) {
        _tell(Item{Item::Kind::end, std::nullopt, std::move(error)}, false);
    }
    void close() { _tell(Item{Item::Kind::end, std::nullopt, nullptr}, false); }

    [[nodiscard]] bool isClosed() const {
        std::lock_guard lock(_state->mutex);
        return _state->end.has_value();
    }

    [[nodiscard]] Subscription subscribe(Executor executor, Listener listener, Start start) {
        return subscribe(std::move(executor), Observer{std::move(listener), {}, {}}, start);
    }

    [[nodiscard]] Subscription subscribe(Executor executor, Observer observer, Start start) {
        auto subscriber = std::make_shared<Subscriber>(std::move(executor), std::move(observer), _state);
        {
            std::lock_guard lock(_state->mutex);
            State& state = *_state;
            if (start == Start::withCurrent) {
                if (state.replay == Replay::allUntilFirstSubscriber && !state.subscribedOnce) {
                    for (T& value : state.held) {
                        subscriber->push(Item{Item::Kind::value, std::move(value), nullptr});
                    }
                } else if (state.latest) {
                    subscriber->push(Item{Item::Kind::value, *state.latest, nullptr});
                }
            }
            state.subscribedOnce = true;
            state.held.clear();
            if (state.end) {
                subscriber->push(*state.end);
            } else {
                state.subscribers.push_back(subscriber);
            }
        }
        subscriber->post();
        std::weak_ptr<State> weakState = _state;
        return Subscription([weakState, subscriber] {
            subscriber->deactivate();
            if (const auto state = weakState.lock()) {
                state->remove(subscriber);
            }
        });
    }

  private:
    struct Item {
        enum class Kind { value, end };
        Kind kind;
        std::optional<T> value;
        std::exception_ptr error;  // with the end: the error that ended it, if any
    };

    struct State;

    // Holds what is still to be delivered, in order; each task posted to the executor delivers what is
    // queued by then, so the order holds whichever task runs first, and nothing is posted under a lock.
    class Subscriber : public std::enable_shared_from_this<Subscriber> {
      public:
        Subscriber(Executor executor, Observer observer, std::weak_ptr<State> state)
            : _executor(std::move(executor)), _observer(std::move(observer)), _state(std::move(state)) {}

        void push(Item item) {
            std::lock_guard lock(_queueMutex);
            _queue.push_back(std::move(item));
        }

        void post() {
            try {
                _executor([self = this->shared_from_this()] { self->_drain(); });
            } catch (...) {
                reportUnhandledError(std::current_exception());  // the executor refused the task
            }
        }

        void deactivate() {
            std::lock_guard lock(_callMutex);
            _active = false;
        }

      private:
        void _drain() {
            // Recursive, so that a listener can end its own subscription, or tell the observable more, from
            // inside a call.
            std::lock_guard call(_callMutex);
            for (;;) {
                std::optional<Item> item;
                {
                    std::lock_guard lock(_queueMutex);
                    if (_queue.empty()) {
                        return;
                    }
                    item.emplace(std::move(_queue.front()));
                    _queue.pop_front();
                }
                if (!_active) {
                    continue;
                }
                try {
                    _deliver(*item);
                } catch (...) {
                    _active = false;
                    if (const auto state = _state.lock()) {
                        state->remove(this->shared_from_this());
                    }
                    reportUnhandledError(std::current_exception());
                }
            }
        }

        void _deliver(const Item& item) {
            if (item.kind == Item::Kind::value) {
                if (_observer.onValue) {
                    _observer.onValue(*item.value);
                }
                return;
            }
            if (item.error && _observer.onError) {
                _observer.onError(item.error);
            }
            if (_active && _observer.onDone) {  // the error's listener may have ended the subscription
                _observer.onDone();
            }
        }

        const Executor _executor;
        std::mutex _queueMutex;
        std::deque<Item> _queue;
        std::recursive_mutex _callMutex;
        bool _active{true};
        Observer _observer;
        const std::weak_ptr<State> _state;
    };

    struct State {
        explicit State(Replay replay) : replay(replay) {}

        void remove(const std::shared_ptr<Subscriber>& subscriber) {
            std::lock_guard lock(mutex);
            std::erase(subscribers, subscriber);
        }

        const Replay replay;
        std::mutex mutex;
        std::optional<T> latest;
        bool subscribedOnce{false};
        std::deque<T> held;       // with Replay::allUntilFirstSubscriber, until the first subscriber comes
        std::optional<Item> end;  // once ended
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    // Queues the item for every subscriber under the lock, then posts their deliveries.
    void _tell(Item item, bool unlessUnchanged) {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        {
            std::lock_guard lock(_state->mutex);
            State& state = *_state;
            if (state.end) {
                return;
            }
            if (item.kind == Item::Kind::value) {
                if constexpr (std::equality_comparable<T>) {
                    if (unlessUnchanged && state.latest == item.value) {
                        return;
                    }
                }
                state.latest = item.value;
                if (state.replay == Replay::allUntilFirstSubscriber && !state.subscribedOnce) {
                    if (state.held.size() == replayLimit) {
                        state.held.pop_front();
                    }
                    state.held.push_back(*item.value);
                }
            } else {
                state.end = item;
            }
            for (const auto& subscriber : state.subscribers) {
                subscriber->push(item);
            }
            subscribers = state.end ? std::exchange(state.subscribers, {}) : state.subscribers;
        }
        for (const auto& subscriber : subscribers) {
            subscriber->post();
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace quorvel
