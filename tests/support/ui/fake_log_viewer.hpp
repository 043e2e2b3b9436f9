#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "src/features/log/domain/repositories/ilog_repository.hpp"

namespace quorvel::test {

// The log files as the desktop's viewers open them (for the open-log use cases): counts the openings; an
// opening can be made to fail, or to wait, like a viewer that the user has not closed, until released.
class FakeLogViewer final : public ILogRepository {
  public:
    void logInfo(std::string_view, const std::source_location&) override {}
    void logWarning(std::string_view, const std::source_location&) override {}
    void logException(std::string_view, const std::exception_ptr&, std::string_view,
                      const std::source_location&) override {}
    void flush() override {}

    void openLatestLogFile() override {
        ++latestLogOpenings;
        _waitWhileHeld();
        if (latestLogFailure) {
            latestLogFailure();
        }
    }
    void openLogsFolder() override {
        ++logsFolderOpenings;
        _waitWhileHeld();
        if (logsFolderFailure) {
            logsFolderFailure();
        }
    }

    // While held, every opening waits (an open viewer).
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

    // Called inside the opening: throw from it to fail.
    std::function<void()> latestLogFailure;
    std::function<void()> logsFolderFailure;
    std::atomic<int> latestLogOpenings{0};
    std::atomic<int> logsFolderOpenings{0};

  private:
    void _waitWhileHeld() {
        std::unique_lock lock(_mutex);
        _released.wait(lock, [this] { return !_held; });
    }

    std::mutex _mutex;
    std::condition_variable _released;
    bool _held{false};
};

}  // namespace quorvel::test
