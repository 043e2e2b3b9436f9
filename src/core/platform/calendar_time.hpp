#pragma once

#include <ctime>

namespace quorvel {

// The C library's calendar conversions that differ between systems (the thread-safe forms).

// The calendar fields of a moment in UTC, and in the computer's time zone.
[[nodiscard]] std::tm utcCalendarTime(std::time_t moment);
[[nodiscard]] std::tm localCalendarTime(std::time_t moment);

// The moment of calendar fields read as UTC (the inverse of utcCalendarTime; fields out of range are
// carried over, as mktime does).
[[nodiscard]] std::time_t momentOfUtcCalendarTime(std::tm fields);

}  // namespace quorvel
