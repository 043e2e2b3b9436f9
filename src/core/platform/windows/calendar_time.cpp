/*
 * Converts between time_t and calendar fields through the C runtime, each call filling or reading
 * a struct of its own.
 */
#include "src/core/platform/calendar_time.hpp"

namespace quorvel {

std::tm utcCalendarTime(std::time_t moment) {
    std::tm fields{};
    gmtime_s(&fields, &moment);
    return fields;
}

std::tm localCalendarTime(std::time_t moment) {
    std::tm fields{};
    localtime_s(&fields, &moment);
    return fields;
}

std::time_t momentOfUtcCalendarTime(std::tm fields) {
    return _mkgmtime(&fields);
}

}  // namespace quorvel
