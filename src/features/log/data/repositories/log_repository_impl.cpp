/*
 * Builds a log event from each call, has it formatted into lines and hands those to a file output.
 * logInfo, logWarning and logException all meet in _log, which catches failures so that a log call
 * does not break its caller. logWithoutFrontEnd is a separate static path that needs no instance
 * and appends to the log file directly. The two methods that open something start a desktop
 * program through the process runner and, unlike the log calls, let failures reach the caller.
 */
#include "src/features/log/data/repositories/log_repository_impl.hpp"

#include <cstdio>
#include <fstream>

#include <fmt/format.h>

#include "src/core/errors/error_text.hpp"
#include "src/core/errors/plain_exception.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/core/util/uuid.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* textViewer = "notepad";
constexpr const char* fileManager = "explorer";
#else
// The desktop's default opener stands in for Notepad and Explorer.
constexpr const char* textViewer = "xdg-open";
constexpr const char* fileManager = "xdg-open";
#endif

// One line in the form "function (file:line)", for example "save (store.cpp:42)". It takes the
// place of a stack trace when the caller supplies none.
std::string frameOf(const std::source_location& location) {
    return fmt::format("{} ({}:{})", location.function_name(), location.file_name(), location.line());
}

}  // namespace

// The directory is created while the output's arguments are evaluated, so it exists before the
// output is constructed. rotatedFileName is passed as a function pointer, which leaves the moment
// of rotation to the output.
std::unique_ptr<LogRepositoryImpl> LogRepositoryImpl::create(const IAppDirectories& appDirectories,
                                                             IProcessRunner& processRunner,
                                                             const IClock& clock) {
    auto output = std::make_unique<CustomAdvancedFileOutput>(
        getLogDirectoryPath(appDirectories), &rotatedFileName, clock, std::make_unique<ThreadFlushTimer>());
    return std::make_unique<LogRepositoryImpl>(appDirectories, processRunner, clock, std::move(output));
}

// The directories, runner and clock are kept as references and must outlive this object; the
// output is owned.
LogRepositoryImpl::LogRepositoryImpl(const IAppDirectories& appDirectories, IProcessRunner& processRunner,
                                     const IClock& clock, std::unique_ptr<CustomAdvancedFileOutput> output)
    : _appDirectories(appDirectories)
    , _processRunner(processRunner)
    , _clock(clock)
    , _output(std::move(output)) {}

fs::path LogRepositoryImpl::getLogDirectoryPath(const IAppDirectories& appDirectories) {
    fs::path directory = appDirectories.applicationSupportDirectory() / "logs";
    // Does nothing when the directory is already there, so callers can ask for the path as often
    // as they like. A failure to create it throws.
    fs::create_directories(directory);
    return directory;
}

std::string LogRepositoryImpl::rotatedFileName(const DateTime& time) {
    const DateTime::Fields f = time.fields();
    // Day and month are padded to two digits: 5 March 2024 gives log_05-03-2024_3fa9c1.log if the
    // UUID starts with 3fa9c1. The random part keeps files rotated on the same day from sharing a
    // name, barring a rare collision.
    return fmt::format("log_{:02}-{:02}-{:04}_{}.log", f.day, f.month, f.year, generateUuidV4().substr(0, 6));
}

void LogRepositoryImpl::logWithoutFrontEnd(const IAppDirectories* appDirectories, const IClock* clock,
                                           std::string_view message, const std::exception_ptr& error,
                                           const std::source_location& location) {
    const std::string text = error ? std::string(message) + ": " + errorText(error) : std::string(message);
    // Printed before anything touches the disk, so the message is out even if a later step fails.
    std::fprintf(stderr, "%s\n", text.c_str());
    try {
        if (appDirectories == nullptr) {
            return;
        }
        LogEvent event;
        event.level = LogLevel::fatal;
        event.message = std::string(message);
        if (error) {
            event.errorText = errorText(error);
        }
        event.stackTrace = frameOf(location);
        // With no clock given, a temporary system clock supplies the time, so a null clock does
        // not prevent the entry from being written.
        event.time = clock != nullptr ? clock->now() : SystemClock().now();
        // Append mode keeps the entries already in the file, and binary mode stops Windows from
        // turning each '\n' into "\r\n". A stream that fails to open does not throw by default;
        // the writes below then have no effect.
        std::ofstream file(getLogDirectoryPath(*appDirectories) / CustomAdvancedFileOutput::fileName,
                           std::ios::binary | std::ios::app);
        for (const std::string& line : LogEntryFormatter().format(event)) {
            file << line << '\n';
        }
    } catch (...) {
        // Standard error has it; the log directory cannot be written.
    }
}

// The null error leaves the event's error text unset, and the empty trace makes _log fall back to
// the location. The location is handed on so that the entry names the caller and not this method.
void LogRepositoryImpl::logInfo(std::string_view message, const std::source_location& location) {
    _log(LogLevel::info, message, nullptr, {}, location);
}

void LogRepositoryImpl::logWarning(std::string_view message, const std::source_location& location) {
    _log(LogLevel::warning, message, nullptr, {}, location);
}

// Logged at the fatal level whatever the error is. A null error is accepted: the entry then has no
// error text.
void LogRepositoryImpl::logException(std::string_view message, const std::exception_ptr& error,
                                     std::string_view stackTrace, const std::source_location& location) {
    _log(LogLevel::fatal, message, error, stackTrace, location);
}

// Shared end of the three log calls. The whole body sits in the try block, so a failure in
// formatting, in the clock or in the output ends as a line on standard output.
void LogRepositoryImpl::_log(LogLevel level, std::string_view message, const std::exception_ptr& error,
                             std::string_view stackTrace, const std::source_location& location) {
    try {
        LogEvent event;
        event.level = level;
        event.message = std::string(message);
        if (error) {
            event.errorText = errorText(error);
        }
        // A trace given by the caller wins; otherwise the single frame of the call site is used.
        event.stackTrace = stackTrace.empty() ? frameOf(location) : std::string(stackTrace);
        event.time = _clock.now();
        const auto lines = _formatter.format(event);
        // The formatter may return no lines, in which case the output is not called.
        if (!lines.empty()) {
            _output->output(lines);
        }
    } catch (const std::exception& e) {
        std::fprintf(stdout, "%s\n", e.what());  // the caller never sees a failure of its log call
    } catch (...) {
        std::fprintf(stdout, "Unknown error while logging\n");
    }
}

// currentLogFileName and CustomAdvancedFileOutput::fileName, which logWithoutFrontEnd uses, are
// separate constants: change one and the other has to follow.
fs::path LogRepositoryImpl::_getLatestLogFile(const fs::path& directory) const {
    return directory / currentLogFileName;
}

// Throws when the file does not exist, when the viewer cannot be run and when it ends with a
// non-zero code.
void LogRepositoryImpl::openLatestLogFile() {
    _output->flush();  // show the user everything logged so far
    const fs::path file = _getLatestLogFile(getLogDirectoryPath(_appDirectories));
    if (!fs::exists(file)) {
        throw PlainException("Le dernier fichier de log n'existe pas.");
    }
    try {
        const int code = _processRunner.run(textViewer, {utf8Of(file)});
        if (code != 0) {
            throw PlainException(fmt::format("Impossible d'ouvrir le fichier avec Notepad (code: {})", code));
        }
    } catch (const std::exception& e) {
        throw PlainException(std::string("Erreur lors de l'ouverture du fichier avec Notepad: ") + e.what());
    }
}

// The exit code is dropped on purpose of the cast: Explorer is known to return a non-zero code
// even when its window opens, so a check like the one in openLatestLogFile would report false
// failures.
void LogRepositoryImpl::openLogsFolder() {
    const fs::path directory = getLogDirectoryPath(_appDirectories);
    (void)_processRunner.run(fileManager, {utf8Of(directory)});
}

void LogRepositoryImpl::flush() {
    _output->flush();
}

}  // namespace quorvel
