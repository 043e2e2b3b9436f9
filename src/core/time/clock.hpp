#pragma once

#include "src/core/time/date_time.hpp"

namespace quorvel {

// "Now", injectable so that capture-date bounds and log file names can be tested.
class IClock {
  public:
    virtual ~IClock() = default;
    // The current local date-time.
    [[nodiscard]] virtual DateTime now() const = 0;
};

class SystemClock final : public IClock {
  public:
    [[nodiscard]] DateTime now() const override {
        return DateTime::fromTimePoint(std::chrono::system_clock::now());
    }
};

}  // namespace quorvel
