/*
 * Turns moments into calendar fields and UTC fields back into a moment.
 */
#include "src/core/platform/calendar_time.hpp"

namespace quorvel {

std::tm utcCalendarTime(std::time_t moment) {
    std::tm fields{};
    gmtime_r(&moment, &fields);
    return fields;
}

std::tm localCalendarTime(std::time_t moment) {
    std::tm fields{};
    localtime_r(&moment, &fields);
    return fields;
}

// By value: timegm normalises the fields in place, and the caller's stay as they were.
std::time_t momentOfUtcCalendarTime(std::tm fields) {
    return timegm(&fields);
}

}  // namespace quorvel
