/*
 * Lets a test decide when a delay has passed: start() records the request without any real
 * waiting, and fire() runs the stored callback in the caller's thread.
 */
#pragma once

#include <functional>

#include "src/features/log/data/repositories/flush_timer.hpp"

namespace quorvel::test {

// A timer the test fires by hand.
class FakeFlushTimer final : public IFlushTimer {
  public:
    void setCallback(std::function<void()> callback) override { _callback = std::move(callback); }
    void start(std::chrono::milliseconds delay) override {
        // A start during a pending wait changes nothing, so lastDelay and startCount describe the
        // wait that was begun first.
        if (_pending) {
            return;
        }
        _pending = true;
        ++startCount;
        lastDelay = delay;
    }
    void cancel() override { _pending = false; }
    [[nodiscard]] bool isPending() const override { return _pending; }

    void fire() {
        // Cleared before the callback runs, so that the callback can start the timer again.
        _pending = false;
        if (_callback) {
            _callback();
        }
    }

    int startCount{0};
    std::chrono::milliseconds lastDelay{0};

  private:
    std::function<void()> _callback;
    bool _pending{false};
};

}  // namespace quorvel::test
