/*
 * A clock that stands still: now() repeats the time given last until set() replaces it, and the
 * mutex lets different threads do so.
 */
#pragma once

#include <mutex>

#include "src/core/time/clock.hpp"

namespace quorvel::test {

class FakeClock final : public IClock {
  public:
    explicit FakeClock(DateTime now) : _now(now) {}
    [[nodiscard]] DateTime now() const override {
        std::lock_guard lock(_mutex);
        return _now;
    }
    void set(DateTime now) {
        std::lock_guard lock(_mutex);
        _now = now;
    }

  private:
    mutable std::mutex _mutex;
    DateTime _now;
};

}  // namespace quorvel::test
