#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/iapp_directories.hpp"
#include "src/core/platform/iprocess_runner.hpp"
#include "src/core/time/clock.hpp"
#include "src/features/log/data/repositories/advanced_file_output.hpp"
#include "src/features/log/data/repositories/log_entry_formatter.hpp"

namespace quorvel {

// The log front end: every event is formatted as a boxed entry and handed to the file output. Nothing is
// printed to a console.
class LogRepositoryImpl final : public ILogRepository {
  public:
    // Prepares the log directory (<application support>/logs) and builds the pipeline.
    static std::unique_ptr<LogRepositoryImpl> create(const IAppDirectories& appDirectories,
                                                     IProcessRunner& processRunner, const IClock& clock);
    // The same over a given output (tests).
    LogRepositoryImpl(const IAppDirectories& appDirectories, IProcessRunner& processRunner,
                      const IClock& clock, std::unique_ptr<CustomAdvancedFileOutput> output);

    // <application support>/logs, created with its parents when missing.
    static std::filesystem::path getLogDirectoryPath(const IAppDirectories& appDirectories);
    // log_dd-MM-yyyy_xxxxxx.log, the six characters taken from a fresh random UUID.
    static std::string rotatedFileName(const DateTime& time);

    // The last resort for a failure when there is no log front end (building it failed, or what it stands
    // on): the entry, in the log's form, appended straight to main.log in the log directory when that can be
    // written, and printed to standard error in every case. Never throws; either platform piece may be null.
    static void logWithoutFrontEnd(const IAppDirectories* appDirectories, const IClock* clock,
                                   std::string_view message, const std::exception_ptr& error,
                                   const std::source_location& location = std::source_location::current());

    const std::string currentLogFileName = "main.log";

    // The defaults repeat the interface's, so calls through this type capture the caller's location too.
    void logInfo(std::string_view message,
                 const std::source_location& location = std::source_location::current()) override;
    void logWarning(std::string_view message,
                    const std::source_location& location = std::source_location::current()) override;
    void logException(std::string_view message, const std::exception_ptr& error,
                      std::string_view stackTrace = {},
                      const std::source_location& location = std::source_location::current()) override;
    void openLatestLogFile() override;
    void openLogsFolder() override;
    void flush() override;

  private:
    void _log(LogLevel level, std::string_view message, const std::exception_ptr& error,
              std::string_view stackTrace, const std::source_location& location);
    [[nodiscard]] std::filesystem::path _getLatestLogFile(const std::filesystem::path& directory) const;

    const IAppDirectories& _appDirectories;
    IProcessRunner& _processRunner;
    const IClock& _clock;
    LogEntryFormatter _formatter;
    std::unique_ptr<CustomAdvancedFileOutput> _output;
};

}  // namespace quorvel
