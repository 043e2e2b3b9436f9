#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quorvel::test {

// Whether the condition holds within the timeout, checked every few milliseconds. For conditions that
// give no signal to wait on (a log line written by another thread, a registry filled on the server thread).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quorvel::test
