/*
 * Passes reads, writes and subscriptions on to one observable flag, so a change made through
 * setAutoStarting reaches the listeners registered through observeIsAutoStarting.
 */
#include "src/core/services/auto_start_web_service_state_service.hpp"

namespace quorvel {

bool AutoStartWebServiceStateService::isAutoStarting() const {
    return _isAutoStarting.value();
}

void AutoStartWebServiceStateService::setAutoStarting(bool value) {
    _isAutoStarting.set(value);
}

Subscription AutoStartWebServiceStateService::observeIsAutoStarting(
    std::function<void(const bool&)> listener) {
    return _isAutoStarting.subscribe(std::move(listener));
}

}  // namespace quorvel
