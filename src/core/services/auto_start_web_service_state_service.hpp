#pragma once

#include "src/core/async/observable.hpp"

namespace quorvel {

// Whether the automatic start of the API server is under way (in memory only). Only the automatic start
// writes it; the server status card observes it and shows the start while it is true. Thread-safe.
class AutoStartWebServiceStateService {
  public:
    [[nodiscard]] bool isAutoStarting() const { return _isAutoStarting.value(); }

    // Observers are told only when the value changes.
    void setAutoStarting(bool value) { _isAutoStarting.set(value); }

    // The listener runs on the executor, for each later change (and first for the current value when
    // start says so).
    [[nodiscard]] Subscription observeIsAutoStarting(Executor executor, Observable<bool>::Listener listener,
                                                     Observable<bool>::Start start =
                                                         Observable<bool>::Start::changesOnly) {
        return _isAutoStarting.subscribe(std::move(executor), std::move(listener), start);
    }

  private:
    Observable<bool> _isAutoStarting{false};
};

}  // namespace quorvel
