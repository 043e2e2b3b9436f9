#pragma once

#include <condition_variable>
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

}  // namespace quorvel::test
