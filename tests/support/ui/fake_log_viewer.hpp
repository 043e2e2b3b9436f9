#pragma once

#include <atomic>
#include <functional>

#include "src/core/log/ilog_repository.hpp"
#include "tests/support/gate.hpp"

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
        _gate.pass();
        if (latestLogFailure) {
            latestLogFailure();
        }
    }
    void openLogsFolder() override {
        ++logsFolderOpenings;
        _gate.pass();
        if (logsFolderFailure) {
            logsFolderFailure();
        }
    }

    // While held, every opening waits (an open viewer).
    void hold() { _gate.hold(); }
    void release() { _gate.release(); }

    // Called inside the opening: throw from it to fail.
    std::function<void()> latestLogFailure;
    std::function<void()> logsFolderFailure;
    std::atomic<int> latestLogOpenings{0};
    std::atomic<int> logsFolderOpenings{0};

  private:
    Gate _gate;
};

}  // namespace quorvel::test
