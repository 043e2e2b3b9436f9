#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/time/date_time.hpp"

namespace quorvel {

enum class LogLevel { trace, debug, info, warning, error, fatal };

struct LogEvent {
    LogLevel level{LogLevel::info};
    std::string message;
    std::optional<std::string> errorText;  // the error's text form, when the event carries an error
    std::string stackTrace;                // one frame per line; may hold frames of the log pipeline
    DateTime time;
};

// Formats an event into the boxed block of lines written to main.log:
//
//   ┌───...   (100 characters)
//   │ error text lines                    (only with an error)
//   ├┄┄┄...
//   │ #0   frame                          (1 frame, 5 with an error; only when a frame remains)
//   ├┄┄┄...
//   │ 2024-05-17 14:03:22.000
//   ├┄┄┄...
//   │ message lines
//   └───...
class LogEntryFormatter {
  public:
    static constexpr int lineLength = 100;
    static constexpr int framesWithoutError = 1;
    static constexpr int framesWithError = 5;

    LogEntryFormatter();

    [[nodiscard]] std::vector<std::string> format(const LogEvent& event) const;

    // The usable frames of a stack trace: empty lines and frames of the log pipeline dropped, a leading
    // "#<digits> " removed, at most maxFrames kept.
    static std::vector<std::string> stackFrames(std::string_view stackTrace, std::size_t maxFrames);

  private:
    std::string _topBorder;
    std::string _middleBorder;
    std::string _bottomBorder;
};

}  // namespace quorvel
