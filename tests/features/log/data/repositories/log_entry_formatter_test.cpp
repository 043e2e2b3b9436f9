/*
 * Checks the exact text box built for a log event: the error lines when there are any, then stack
 * frames, time and message, with dividers between the sections present. A helper builds events
 * with a fixed time, and the expected output is compared as a whole list of lines, so a change in
 * order, padding or section breaks shows up. Frames are where most of the rules lie: how many are
 * shown, how they are numbered and which are left out.
 */
#include "src/features/log/data/repositories/log_entry_formatter.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// One corner plus 99 dashes makes the 100 characters that the first test checks.
const std::string top = "┌" + repeat("─", 99);
const std::string divider = "├" + repeat("┄", 99);
const std::string bottom = "└" + repeat("─", 99);

LogEvent event(std::string message, std::optional<std::string> error, std::string stack) {
    LogEvent e;
    e.message = std::move(message);
    e.errorText = std::move(error);
    e.stackTrace = std::move(stack);
    // The time is shown to the millisecond: 7 ms appears as .007 and the 500 microseconds do not
    // appear.
    e.time = DateTime::local({.year = 2024,
                              .month = 5,
                              .day = 17,
                              .hour = 14,
                              .minute = 3,
                              .second = 22,
                              .millisecond = 7,
                              .microsecond = 500});
    return e;
}

TEST(LogEntryFormatter, BordersAreOneHundredCharactersWide) {
    const auto lines = LogEntryFormatter().format(event("m", std::nullopt, ""));
    // Count code points, not bytes: the box characters take three bytes each in UTF-8.
    const auto codePoints = [](const std::string& s) {
        // In UTF-8 a continuation byte has the form 10xxxxxx, so masking it with 0xC0 gives 0x80.
        // Leaving those out counts one byte per character: "─" is E2 94 80 and counts once.
        return std::count_if(s.begin(), s.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    EXPECT_EQ(codePoints(lines.front()), 100);
    EXPECT_EQ(codePoints(lines.back()), 100);
}

TEST(LogEntryFormatter, EventWithoutErrorShowsOneFrameTheTimeAndTheMessage) {
    const auto lines =
        LogEntryFormatter().format(event("[DEBUG] ApiServerService: Server stopped", std::nullopt,
                                         "caller (src/a.cpp:1)\nsecond (src/b.cpp:2)"));
    // Two frames go in but just the first is shown, because the event carries no error.
    const std::vector<std::string> expected{top,     "│ #0   caller (src/a.cpp:1)",
                                            divider, "│ 2024-05-17 14:03:22.007",
                                            divider, "│ [DEBUG] ApiServerService: Server stopped",
                                            bottom};
    EXPECT_EQ(lines, expected);
}

TEST(LogEntryFormatter, EventWithErrorPutsTheErrorLinesFirstAndShowsUpToFiveFrames) {
    const auto lines = LogEntryFormatter().format(event("first\nsecond", std::string("Bad state: x\ndetail"),
                                                        "#0 f0\n#1  f1\nf2\n\n#3 f3\nf4\nf5\nf6"));
    // The incoming frame numbers are replaced by a fresh count: "f2" has none and becomes #2, and
    // "f4", which follows "#3 f3", becomes #4. The blank line takes no number, and f5 and f6 fall
    // beyond the five frames shown.
    const std::vector<std::string> expected{top,
                                            "│ Bad state: x",
                                            "│ detail",
                                            divider,
                                            "│ #0   f0",
                                            "│ #1   f1",
                                            "│ #2   f2",
                                            "│ #3   f3",
                                            "│ #4   f4",
                                            divider,
                                            "│ 2024-05-17 14:03:22.007",
                                            divider,
                                            "│ first",
                                            "│ second",
                                            bottom};
    EXPECT_EQ(lines, expected);
}

TEST(LogEntryFormatter, EmptyMessageAndNoUsableFrame) {
    // Frames inside the log pipeline are left out; with none left there is no stack section.
    const auto lines =
        LogEntryFormatter().format(event("", std::nullopt, "\n  \nwrite (src/features/log/data/x.cpp:3)\n"));
    // An empty message still takes one line holding the bar and a space, whereas blank stack lines
    // yield nothing. The divider that would follow the stack goes with it, so the time comes
    // directly below the top border.
    const std::vector<std::string> expected{top, "│ 2024-05-17 14:03:22.007", divider, "│ ", bottom};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quorvel
