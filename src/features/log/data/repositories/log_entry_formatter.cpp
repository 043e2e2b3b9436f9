/*
 * Turns a log event into a box of lines: error text, filtered stack frames, time and message, with
 * dashed rules between the sections. Error text and message are split so that each of their lines
 * gets the side bar, while the borders are built once in the constructor and reused by format.
 */
#include "src/features/log/data/repositories/log_entry_formatter.hpp"

#include <cctype>

#include <fmt/format.h>

namespace quorvel {
namespace {

constexpr std::string_view verticalLine = "│ ";
// Source paths of the log pipeline itself; frames there say nothing about the caller.
constexpr std::string_view pipelinePath = "src/features/log/";

std::string repeat(std::string_view piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Empty text still gives one line holding just the bar, and text ending in a newline gives a bare
// bar line at its end.
void appendSplit(std::vector<std::string>& lines, std::string_view text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length down to what is left.
        lines.push_back(std::string(verticalLine).append(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

}  // namespace

// The corner takes one place, so 99 repeats make a border of 100 characters; in UTF-8 it is longer
// in bytes.
LogEntryFormatter::LogEntryFormatter()
    : _topBorder("┌" + repeat("─", lineLength - 1))
    , _middleBorder("├" + repeat("┄", lineLength - 1))
    , _bottomBorder("└" + repeat("─", lineLength - 1)) {}

std::vector<std::string> LogEntryFormatter::stackFrames(std::string_view stackTrace, std::size_t maxFrames) {
    std::vector<std::string> frames;
    std::size_t start = 0;
    while (start <= stackTrace.size() && frames.size() < maxFrames) {
        std::size_t end = stackTrace.find('\n', start);
        if (end == std::string_view::npos) {
            end = stackTrace.size();
        }
        std::string_view line = stackTrace.substr(start, end - start);
        start = end + 1;
        // Skipped lines do not count towards maxFrames, so a limit of 1 still finds the first
        // usable frame behind several pipeline frames.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos ||
            line.find(pipelinePath) != std::string_view::npos) {
            continue;
        }
        // A line "#12   main" becomes "main"; the old number is dropped because format numbers the
        // remaining frames from 0.
        if (line.starts_with('#')) {
            std::size_t i = 1;
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
                ++i;
            }
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
                ++i;
            }
            line.remove_prefix(i);
        }
        frames.emplace_back(line);
    }
    return frames;
}

std::vector<std::string> LogEntryFormatter::format(const LogEvent& event) const {
    std::vector<std::string> lines;
    lines.push_back(_topBorder);
    if (event.errorText) {
        appendSplit(lines, *event.errorText);
        lines.push_back(_middleBorder);
    }
    const auto frames = stackFrames(event.stackTrace, event.errorText ? framesWithError : framesWithoutError);
    if (!frames.empty()) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            lines.push_back(fmt::format("{}#{}   {}", verticalLine, i, frames[i]));
        }
        lines.push_back(_middleBorder);
    }
    const DateTime::Fields t = event.time.fields();
    lines.push_back(fmt::format("{}{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", verticalLine, t.year, t.month,
                                t.day, t.hour, t.minute, t.second, t.millisecond));
    lines.push_back(_middleBorder);
    appendSplit(lines, event.message);
    lines.push_back(_bottomBorder);
    return lines;
}

}  // namespace quorvel
