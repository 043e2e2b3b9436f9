/*
 * Converts between a signed count of microseconds from the epoch and calendar fields, and turns
 * those fields into text. Values made from counts or fields pass a range check first, so a date
 * beyond the limit throws instead of being built. Calendar work is done in whole seconds by the C
 * library or the platform helpers, with the part below a second handled here. The UTC flag picks
 * the zone in fields(), on which both text forms are built.
 */
#include "src/core/time/date_time.hpp"

#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

#include "src/core/platform/calendar_time.hpp"

namespace quorvel {
namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;

// Rounds toward negative infinity where C++ division rounds toward zero, so times before 1970 land
// in the right unit: floorDiv(-1500, 1000) is -2, not -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Years outside four digits get a sign and at least six digits: 12345 gives +012345 and -5 gives
// -000005.
std::string formatYear(std::int64_t year) {
    if (year >= 0 && year <= 9999) {
        return fmt::format("{:04}", year);
    }
    return fmt::format("{}{:06}", year < 0 ? '-' : '+', year < 0 ? -year : year);
}

std::tm toTm(const DateTime::Fields& f) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
    // 8.64e18, which still fits a signed 64-bit integer (about 9.22e18).
    constexpr std::int64_t limit = maxMillisecondsSinceEpoch * 1000;
    if (microseconds > limit || microseconds < -limit) {
        throw std::out_of_range(fmt::format("Value {} microseconds is out of the date range", microseconds));
    }
    return {microseconds, isUtc};
}

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc) {
    // Checked before the multiplication by 1000, which could overflow for larger input.
    if (milliseconds > maxMillisecondsSinceEpoch || milliseconds < -maxMillisecondsSinceEpoch) {
        throw std::out_of_range(fmt::format("Value {} milliseconds is out of the date range", milliseconds));
    }
    return {milliseconds * 1000, isUtc};
}

DateTime DateTime::fromTimePoint(std::chrono::system_clock::time_point timePoint, bool isUtc) {
    return fromMicrosecondsSinceEpoch(
        std::chrono::duration_cast<std::chrono::microseconds>(timePoint.time_since_epoch()).count(), isUtc);
}

DateTime DateTime::local(const Fields& fields) {
    std::tm tm = toTm(fields);
    const std::time_t seconds = std::mktime(&tm);
    // mktime knows whole seconds only, so the smaller fields are added to its result; a
    // millisecond of 1500 carries into the seconds.
    return fromMicrosecondsSinceEpoch(static_cast<std::int64_t>(seconds) * microsPerSecond +
                                      fields.millisecond * 1000 + fields.microsecond);
}

DateTime DateTime::utc(const Fields& fields) {
    const std::time_t seconds = momentOfUtcCalendarTime(toTm(fields));
    return fromMicrosecondsSinceEpoch(
        static_cast<std::int64_t>(seconds) * microsPerSecond + fields.millisecond * 1000 + fields.microsecond,
        true);
}

std::int64_t DateTime::millisecondsSinceEpoch() const noexcept {
    return floorDiv(_microseconds, 1000);
}

DateTime DateTime::plusMicroseconds(std::int64_t microseconds) const {
    return fromMicrosecondsSinceEpoch(_microseconds + microseconds, _isUtc);
}

DateTime::Fields DateTime::fields() const {
    const std::int64_t seconds = floorDiv(_microseconds, microsPerSecond);
    // Floor division keeps this in 0..999999 even before the epoch: a count of -1 gives second -1
    // and 999999, hence 23:59:59.999999 in UTC.
    const std::int64_t subsecond = _microseconds - seconds * microsPerSecond;
    const auto time = static_cast<std::time_t>(seconds);
    const std::tm tm = _isUtc ? utcCalendarTime(time) : localCalendarTime(time);
    Fields f;
    f.year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.millisecond = static_cast<int>(subsecond / 1000);
    f.microsecond = static_cast<int>(subsecond % 1000);
    return f;
}

std::string DateTime::_format(char separator) const {
    const Fields f = fields();
    std::string text = fmt::format("{}-{:02}-{:02}{}{:02}:{:02}:{:02}.{:03}", formatYear(f.year), f.month,
                                   f.day, separator, f.hour, f.minute, f.second, f.millisecond);
    // Whole milliseconds stay at three decimals; 123456 microseconds give ".123456".
    if (f.microsecond != 0) {
        text += fmt::format("{:03}", f.microsecond);
    }
    if (_isUtc) {
        text += 'Z';
    }
    return text;
}

std::string DateTime::toIso8601String() const {
    return _format('T');
}

std::string DateTime::toString() const {
    return _format(' ');
}

}  // namespace quorvel
