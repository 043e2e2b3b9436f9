#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel {

// A one-shot timer that calls one fixed callback. Starting it while it is pending changes nothing (the
// pending deadline is not postponed); cancelling forgets the pending call.
class IFlushTimer {
  public:
    virtual ~IFlushTimer() = default;
    virtual void setCallback(std::function<void()> callback) = 0;
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isPending() const = 0;
};

// The timer on a thread of its own, so the log's delayed write never depends on an event loop.
// The callback runs on that thread, never while the timer's lock is held.
class ThreadFlushTimer final : public IFlushTimer {
  public:
    ThreadFlushTimer();
    ~ThreadFlushTimer() override;

    ThreadFlushTimer(const ThreadFlushTimer&) = delete;
    ThreadFlushTimer& operator=(const ThreadFlushTimer&) = delete;

    void setCallback(std::function<void()> callback) override;
    void start(std::chrono::milliseconds delay) override;
    void cancel() override;
    [[nodiscard]] bool isPending() const override;

  private:
    void _run();

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _callback;
    std::optional<std::chrono::steady_clock::time_point> _deadline;
    bool _stopping{false};
    std::thread _thread;
};

}  // namespace quorvel
