#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/time/clock.hpp"
#include "src/features/log/data/repositories/flush_timer.hpp"

namespace quorvel {

// The log's only output: buffers lines and appends them to main.log in batches, rotates main.log once it
// has reached 10000 KiB and keeps the 20 most recently modified .log files of the directory.
//
// Thread-safe: the lines of one output() call stay together and keep their order, and batches reach the
// file in the order their lines arrived. Every file failure is swallowed (the failed batch is lost).
class CustomAdvancedFileOutput {
  public:
    struct Options {
        std::uintmax_t maxFileSizeKb{10000};
        std::size_t maxLogFiles{20};
        std::size_t maxBufferedLines{2000};
        std::chrono::milliseconds flushDelay{std::chrono::seconds(2)};
    };

    using FileNameFormatter = std::function<std::string(const DateTime&)>;

    CustomAdvancedFileOutput(std::filesystem::path directoryPath, FileNameFormatter fileNameFormatter,
                             const IClock& clock, std::unique_ptr<IFlushTimer> flushTimer, Options options);
    CustomAdvancedFileOutput(std::filesystem::path directoryPath, FileNameFormatter fileNameFormatter,
                             const IClock& clock, std::unique_ptr<IFlushTimer> flushTimer);
    // Writes what is still buffered.
    ~CustomAdvancedFileOutput();

    CustomAdvancedFileOutput(const CustomAdvancedFileOutput&) = delete;
    CustomAdvancedFileOutput& operator=(const CustomAdvancedFileOutput&) = delete;

    static constexpr const char* fileName = "main.log";

    void output(const std::vector<std::string>& lines);
    // Writes every buffered line now.
    void flush() { _flush(); }

    [[nodiscard]] const std::filesystem::path& directoryPath() const noexcept { return _directoryPath; }

  private:
    void _scheduleFlush();
    void _flush();
    void _writeToFile(const std::vector<std::string>& lines);
    void _rotateLogFile(const std::filesystem::path& file, const DateTime& time);
    void _cleanOldLogFiles();

    std::filesystem::path _directoryPath;
    FileNameFormatter _fileNameFormatter;
    const IClock& _clock;
    std::unique_ptr<IFlushTimer> _flushTimer;
    Options _options;

    std::mutex _writeMutex;   // held for a whole flush: batches never interleave
    std::mutex _bufferMutex;  // held while lines are appended or taken; taken after _writeMutex
    std::vector<std::string> _buffer;
};

}  // namespace quorvel
