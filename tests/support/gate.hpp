#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quorvel::test {

// Where a fake's operations wait while the test holds them (an open viewer, a slow system), to see what
// the window shows meanwhile. Open unless held.
class Gate {
  public:
    void hold() {
        std::lock_guard lock(_mutex);
        _held = true;
    }
    void release() {
        {
            std::lock_guard lock(_mutex);
            _held = false;
        }
        _released.notify_all();
    }
    // Returns once the gate is open.
    void pass() {
        std::unique_lock lock(_mutex);
        _released.wait(lock, [this] { return !_held; });
    }

  private:
    std::mutex _mutex;
    std::condition_variable _released;
    bool _held{false};
};

// Lets the first callers through and holds them up from the n-th on (counting from 1) until opened: to see
// a piece of work while some of its steps are in flight.
class CountingGate {
  public:
    explicit CountingGate(std::size_t from = SIZE_MAX) : _from(from) {}

    void holdFrom(std::size_t from) {
        std::lock_guard lock(_mutex);
        _from = from;
    }
    void enter() {
        std::unique_lock lock(_mutex);
        if (++_entered < _from) {
            return;
        }
        ++_waiting;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open; });
    }
    // True once `count` callers are held up; false when they were not within the timeout.
    bool waitForWaiting(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] { return _waiting >= count; });
    }
    void open() {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _from;
    std::size_t _entered{0};
    std::size_t _waiting{0};
    bool _open{false};
};

}  // namespace quorvel::test
