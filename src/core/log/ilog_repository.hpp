#pragma once

#include <exception>
#include <source_location>
#include <string_view>

namespace quorvel {

// The one log front end of the application. Service code writes "[DEBUG] " + class name + ": " + what
// happened, and reports a caught failure with logException and std::current_exception().
//
// The three log calls are safe from any thread and return at once. The stack frame of an entry is the
// caller's source location, captured by the default argument.
class ILogRepository {
  public:
    virtual ~ILogRepository() = default;

    virtual void logInfo(std::string_view message,
                         const std::source_location& location = std::source_location::current()) = 0;
    virtual void logWarning(std::string_view message,
                            const std::source_location& location = std::source_location::current()) = 0;
    // error may be null. stackTrace, when not empty, replaces the caller's location: one frame per line.
    virtual void logException(std::string_view message, const std::exception_ptr& error,
                              std::string_view stackTrace = {},
                              const std::source_location& location = std::source_location::current()) = 0;

    // Opens main.log with the desktop's text viewer and waits until the viewer exits. Blocking: call it
    // from a worker thread. Throws PlainException with a French message.
    virtual void openLatestLogFile() = 0;
    // Opens the log folder with the desktop's file manager and waits until it exits. Blocking.
    virtual void openLogsFolder() = 0;

    // Writes the lines still buffered (a clean exit calls it).
    virtual void flush() = 0;
};

}  // namespace quorvel
