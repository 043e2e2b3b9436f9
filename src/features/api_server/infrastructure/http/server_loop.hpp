#pragma once

#include <chrono>
#include <functional>

namespace quorvel {

// The server thread's event loop, as the application layer sees it. Every WebSocket and broadcast timer
// runs on it (HTTP requests are read on the transport's connection threads); state kept for them (the
// WebSocket registry) is touched only from tasks that run here, so it needs no lock.
class IServerLoop {
  public:
    virtual ~IServerLoop() = default;

    // Runs the task on the server thread, after the current task. Callable from any thread. Once the
    // server has stopped, tasks are dropped without running.
    virtual void post(std::function<void()> task) = 0;

    // Runs the task on the server thread once the delay has passed (a delay of 0 is the next turn).
    virtual void postAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    [[nodiscard]] virtual bool runsInThisThread() const = 0;
};

}  // namespace quorvel
