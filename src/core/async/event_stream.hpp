#pragma once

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

// The events of one piece of work that runs on (a progress stream), ending once: with the end of the
// stream, or with an error followed by the end.
//
// - Each subscriber names the executor its listener runs on, and sees every event in the order it was
//   added, then the error (if any), then the end. Adding only posts to the executors; it never waits for a
//   listener.
// - The work starts before anybody can subscribe: the first subscriber receives the events added before
//   it came (up to the last `heldBeforeFirstSubscriber`), a later one the latest event; both then receive,
//   when the stream has ended already, its error and end. Nothing that matters is lost.
// - Once the stream has ended, adding does nothing.
// - Dropping or cancelling the Subscription ends it: once that returns, no listener of it is called again
//   and a call running on another thread has finished.
// - A listener that throws is removed, and its failure goes to the unhandled-error handler (logged).
//
// Safe from any thread.
template <typename T>
class EventStream {
  public:
    struct Listener {
        std::function<void(const T&)> onEvent;
        std::function<void(const std::exception_ptr&)> onError;
        std::function<void()> onDone;
    };

    static constexpr std::size_t heldBeforeFirstSubscriber = 1024;

    EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    void add(T event) {
        _deliver([&] {
            _latest = event;
            if (!_subscribedOnce) {
                if (_heldEvents.size() == heldBeforeFirstSubscriber) {
                    _heldEvents.pop_front();
                }
                _heldEvents.push_back(event);
            }
            return Item{Item::Kind::event, std::move(event), nullptr};
        });
    }

    // Adds the error, then ends the stream.
    void addError(std::exception_ptr error) { _end(std::move(error)); }

    void close() { _end(nullptr); }

    [[nodiscard]] bool isClosed() const {
        std::lock_guard lock(_mutex);
        return _ended;
    }

    [[nodiscard]] Subscription subscribe(Executor executor, Listener listener) {
        auto subscriber = std::make_shared<Subscriber>(std::move(executor), std::move(listener));
        {
            std::lock_guard lock(_mutex);
            if (!_subscribedOnce) {
                _subscribedOnce = true;
                for (T& event : _heldEvents) {
                    subscriber->push(Item{Item::Kind::event, std::move(event), nullptr});
                }
                _heldEvents.clear();
            } else if (_latest) {
                subscriber->push(Item{Item::Kind::event, *_latest, nullptr});
            }
            if (_ended) {
                subscriber->push(Item{Item::Kind::end, std::nullopt, _error});
            } else {
                _subscribers.push_back(subscriber);
            }
        }
        subscriber->post();
        return Subscription([subscriber] { subscriber->deactivate(); });
    }

  private:
    struct Item {
        enum class Kind { event, end };
        Kind kind;
        std::optional<T> event;
        std::exception_ptr error;  // with the end: the error that ended the stream, if any
    };

    // Holds what is still to be delivered, in order; each task posted to the executor delivers what is
    // queued by then, so the order holds whichever task runs first, and nothing is posted under a lock.
    class Subscriber : public std::enable_shared_from_this<Subscriber> {
      public:
        Subscriber(Executor executor, Listener listener)
            : _executor(std::move(executor)), _listener(std::move(listener)) {}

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
            // Recursive, so that a listener can end its own subscription, or add to the stream, from inside
            // a call.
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
                    reportUnhandledError(std::current_exception());
                }
            }
        }

        void _deliver(const Item& item) {
            if (item.kind == Item::Kind::event) {
                if (_listener.onEvent) {
                    _listener.onEvent(*item.event);
                }
                return;
            }
            if (item.error && _listener.onError) {
                _listener.onError(item.error);
            }
            if (_active && _listener.onDone) {  // the error's listener may have ended the subscription
                _listener.onDone();
            }
        }

        const Executor _executor;
        std::mutex _queueMutex;
        std::deque<Item> _queue;
        std::recursive_mutex _callMutex;
        bool _active{true};
        Listener _listener;
    };

    // Queues the item made under the lock for every subscriber, then posts their deliveries.
    template <typename MakeItem>
    void _deliver(MakeItem makeItem, bool ending = false) {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        {
            std::lock_guard lock(_mutex);
            if (_ended) {
                return;
            }
            Item item = makeItem();
            for (const auto& subscriber : _subscribers) {
                subscriber->push(item);
            }
            subscribers = _subscribers;
            if (ending) {
                _ended = true;
                _subscribers.clear();
            }
        }
        for (const auto& subscriber : subscribers) {
            subscriber->post();
        }
    }

    void _end(std::exception_ptr error) {
        _deliver(
            [&] {
                _error = error;
                return Item{Item::Kind::end, std::nullopt, std::move(error)};
            },
            true);
    }

    mutable std::mutex _mutex;
    std::optional<T> _latest;
    bool _subscribedOnce{false};
    std::deque<T> _heldEvents;  // until the first subscriber comes
    bool _ended{false};
    std::exception_ptr _error;
    std::vector<std::shared_ptr<Subscriber>> _subscribers;
};

}  // namespace quorvel
