#pragma once

#include <functional>

#include "src/core/async/observable_value.hpp"
#include "src/core/async/subscription.hpp"

namespace quorvel {

// Whether the automatic start of the API server is under way (in memory only). Only the automatic start
// writes it; the server status card observes it and shows the start while it is true. Thread-safe.
class AutoStartWebServiceStateService {
  public:
    [[nodiscard]] bool isAutoStarting() const;

    // Observers are told only when the value changes, on the thread that changed it.
    void setAutoStarting(bool value);

    // The listener receives each later change (not the current value).
    [[nodiscard]] Subscription observeIsAutoStarting(std::function<void(const bool&)> listener);

  private:
    ObservableValue<bool> _isAutoStarting{false};
};

}  // namespace quorvel
