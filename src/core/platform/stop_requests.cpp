/*
 * Translates console events into signal numbers and hands them from the threads that post them to
 * the thread that takes them. post() fills the queue, and take() and takeFor() sleep until it
 * holds something, then remove its front. In the other direction, acknowledge() sets a flag that
 * nothing here resets, which ends waitForAcknowledgementFor(). One mutex and one condition
 * variable serve both the queue and the flag.
 */
#include "src/core/platform/stop_requests.hpp"

#include <algorithm>
#include <csignal>

namespace quorvel {

std::optional<int> stopSignalOf(unsigned long consoleEvent) {
    switch (static_cast<ConsoleEvent>(consoleEvent)) {
        case ConsoleEvent::ctrlC:
            return SIGINT;
        case ConsoleEvent::ctrlBreak:
        case ConsoleEvent::close:
        case ConsoleEvent::logoff:
        case ConsoleEvent::shutdown:
            return SIGTERM;
    }
    return std::nullopt;
}

bool endsProcessAfterHandler(unsigned long consoleEvent) {
    const auto event = static_cast<ConsoleEvent>(consoleEvent);
    return event == ConsoleEvent::close || event == ConsoleEvent::logoff || event == ConsoleEvent::shutdown;
}

void StopRequests::post(int signal) {
    {
        std::lock_guard lock(_mutex);
        if (std::find(_pending.begin(), _pending.end(), signal) != _pending.end()) {
            return;
        }
        _pending.push_back(signal);
    }
    // Takers and acknowledgement waiters sleep on the same condition variable: waking just one
    // could pick a thread whose condition is still false and leave the taker asleep.
    _changed.notify_all();
}

int StopRequests::take() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return !_pending.empty(); });
    return _takeFront();
}

std::optional<int> StopRequests::takeFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    if (!_changed.wait_for(lock, timeout, [this] { return !_pending.empty(); })) {
        return std::nullopt;
    }
    return _takeFront();
}

// Needs _mutex held and _pending not empty; both callers make sure of this first.
int StopRequests::_takeFront() {
    const int signal = _pending.front();
    _pending.pop_front();
    return signal;
}

void StopRequests::acknowledge() {
    {
        std::lock_guard lock(_mutex);
        _acknowledged = true;
    }
    _changed.notify_all();
}

bool StopRequests::waitForAcknowledgementFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [this] { return _acknowledged; });
}

}  // namespace quorvel
