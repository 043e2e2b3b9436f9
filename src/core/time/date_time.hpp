#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// A point in time with microsecond precision, held either as a local date-time of the computer (the
// usual case: calendar fields follow the system's time zone, TZ included) or as a UTC date-time.
// Equality compares the instant and the kind, as two stored dates are equal only when both match.
class DateTime {
  public:
    struct Fields {
        std::int64_t year{1970};
        int month{1};  // 1..12
        int day{1};    // 1..31
        int hour{0};
        int minute{0};
        int second{0};
        int millisecond{0};
        int microsecond{0};  // within the millisecond, 0..999
    };

    // Largest distance from the epoch, in milliseconds, that a date may have (both directions).
    static constexpr std::int64_t maxMillisecondsSinceEpoch = 8'640'000'000'000'000;

    constexpr DateTime() = default;

    // Throws std::out_of_range beyond +/- maxMillisecondsSinceEpoch.
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(std::int64_t milliseconds, bool isUtc = false);
    static DateTime fromTimePoint(std::chrono::system_clock::time_point timePoint, bool isUtc = false);
    // The local date-time with these calendar fields (normalised like mktime; DST decided by the system).
    static DateTime local(const Fields& fields);
    static DateTime utc(const Fields& fields);

    [[nodiscard]] std::int64_t microsecondsSinceEpoch() const noexcept { return _microseconds; }
    // Whole milliseconds since the epoch, rounded down.
    [[nodiscard]] std::int64_t millisecondsSinceEpoch() const noexcept;
    [[nodiscard]] bool isUtc() const noexcept { return _isUtc; }
    [[nodiscard]] DateTime toLocal() const { return DateTime(_microseconds, false); }
    [[nodiscard]] DateTime toUtc() const { return DateTime(_microseconds, true); }
    [[nodiscard]] DateTime plusMicroseconds(std::int64_t microseconds) const;

    // Calendar fields in this date-time's own zone (local or UTC).
    [[nodiscard]] Fields fields() const;

    // YYYY-MM-DDTHH:MM:SS.mmm[uuu][Z]; years outside 0..9999 as a sign and six digits.
    [[nodiscard]] std::string toIso8601String() const;
    // YYYY-MM-DD HH:MM:SS.mmm[uuu][Z]: the text form used inside entity texts.
    [[nodiscard]] std::string toString() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime& a, const DateTime& b) {
        return a._microseconds <=> b._microseconds;
    }

  private:
    constexpr DateTime(std::int64_t microseconds, bool isUtc) : _microseconds(microseconds), _isUtc(isUtc) {}

    [[nodiscard]] std::string _format(char separator) const;

    std::int64_t _microseconds{0};
    bool _isUtc{false};
};

}  // namespace quorvel
