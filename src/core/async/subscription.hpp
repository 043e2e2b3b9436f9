#pragma once

#include <functional>
#include <utility>

namespace quorvel {

// A listener's registration with an observable. cancel() (or destroying the handle) stops the deliveries:
// once it returns, the listener is not called again, and a call running on another thread has finished
// (a listener may cancel its own subscription from inside a call).
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    ~Subscription() { cancel(); }

    Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto cancel = std::exchange(_cancel, nullptr)) {
            cancel();
        }
    }

    [[nodiscard]] bool isActive() const noexcept { return static_cast<bool>(_cancel); }

  private:
    std::function<void()> _cancel;
};

}  // namespace quorvel
