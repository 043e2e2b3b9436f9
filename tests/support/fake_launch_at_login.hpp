/*
 * Keeps the registration as one flag under a mutex. Enabling, disabling and isEnabled() first pass
 * the gate, then requireSetUp, then the failure switch that applies to them. The test's own
 * accessors skip all three, so they answer even while an operation is held.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "src/core/platform/ilaunch_at_login.hpp"
#include "tests/support/gate.hpp"

namespace quorvel::test {

// A launch-at-login facility held in memory: its registration can be made to fail, and its operations can
// be held (they wait until released), to see what the window shows meanwhile.
class FakeLaunchAtLogin final : public ILaunchAtLogin {
  public:
    void setup(LaunchAtLoginEntry entry) override {
        std::lock_guard lock(_mutex);
        _entry = std::move(entry);
    }
    void enable() override { _change(true); }
    void disable() override { _change(false); }
    [[nodiscard]] bool isEnabled() override {
        _gate.pass();
        std::lock_guard lock(_mutex);
        requireSetUp(_entry);
        if (failingReads) {
            throw std::runtime_error("registration unreadable");
        }
        return _enabled;
    }

    [[nodiscard]] std::optional<LaunchAtLoginEntry> entry() const {
        std::lock_guard lock(_mutex);
        return _entry;
    }
    [[nodiscard]] bool enabled() const {
        std::lock_guard lock(_mutex);
        return _enabled;
    }
    void setEnabled(bool enabled) {
        std::lock_guard lock(_mutex);
        _enabled = enabled;
    }
    [[nodiscard]] int changes() const {
        std::lock_guard lock(_mutex);
        return _changes;
    }

    void hold() { _gate.hold(); }
    void release() { _gate.release(); }

    // Atomic because they are read and written without a common lock: a test may flip them while
    // an operation runs on another thread.
    std::atomic<bool> failingChanges{false};
    std::atomic<bool> failingReads{false};

  private:
    void _change(bool enabled) {
        // Waits before locking: a held operation that owned the mutex would block enabled() and
        // changes() as well.
        _gate.pass();
        std::lock_guard lock(_mutex);
        requireSetUp(_entry);
        // Counted ahead of the failure check, so a failed attempt counts too, while _enabled keeps
        // its old value.
        ++_changes;
        if (failingChanges) {
            throw std::runtime_error("Access is denied");
        }
        _enabled = enabled;
    }
    mutable std::mutex _mutex;
    Gate _gate;
    std::optional<LaunchAtLoginEntry> _entry;
    bool _enabled{false};
    int _changes{0};
};

}  // namespace quorvel::test
