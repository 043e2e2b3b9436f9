/*
 * Collects log calls in memory in the order they arrive. Each logging method turns its arguments
 * into an Entry and passes it to _add, which appends under the mutex, so several threads may log
 * at once. The queries go through a copy from entries(), so they see the state of one moment and
 * don't block loggers meanwhile.
 */
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "src/core/errors/error_text.hpp"
#include "src/core/log/ilog_repository.hpp"

namespace quorvel::test {

// Records every log call, for tests that check what a service logs.
class FakeLogRepository final : public ILogRepository {
  public:
    enum class Level { info, warning, exception };
    struct Entry {
        Level level;
        std::string message;
        std::string errorText;  // empty when no error was given

        // Readable in test failures.
        friend void PrintTo(const Entry& entry, std::ostream* out) {
            *out << "{" << entry.message;
            if (!entry.errorText.empty()) {
                *out << " / " << entry.errorText;
            }
            *out << "}";
        }
    };

    void logInfo(std::string_view message,
                 const std::source_location& = std::source_location::current()) override {
        _add({Level::info, std::string(message), {}});
    }
    void logWarning(std::string_view message,
                    const std::source_location& = std::source_location::current()) override {
        _add({Level::warning, std::string(message), {}});
    }
    // The unnamed text and the source location are dropped; of the exception, its text alone is
    // kept.
    void logException(std::string_view message, const std::exception_ptr& error, std::string_view = {},
                      const std::source_location& = std::source_location::current()) override {
        _add({Level::exception, std::string(message), errorText(error)});
    }
    void openLatestLogFile() override {}
    void openLogsFolder() override {}
    void flush() override {}

    [[nodiscard]] std::vector<Entry> entries() const {
        std::lock_guard lock(_mutex);
        return _entries;
    }
    // Messages only, in order.
    [[nodiscard]] std::vector<std::string> messages() const {
        std::vector<std::string> result;
        // entries() takes the mutex itself, so this method must not hold it: std::mutex can't be
        // locked twice by one thread.
        for (const auto& entry : entries()) {
            result.push_back(entry.message);
        }
        return result;
    }
    // Compares the whole message, not a part: "Saved" is not found in "Saved 3 photos". Level and
    // error text play no part.
    [[nodiscard]] bool contains(std::string_view message) const {
        for (const auto& entry : entries()) {
            if (entry.message == message) {
                return true;
            }
        }
        return false;
    }
    void clear() {
        std::lock_guard lock(_mutex);
        _entries.clear();
    }

  private:
    void _add(Entry entry) {
        std::lock_guard lock(_mutex);
        _entries.push_back(std::move(entry));
    }

    mutable std::mutex _mutex;
    std::vector<Entry> _entries;
};

}  // namespace quorvel::test
