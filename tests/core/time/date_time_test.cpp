/*
 * Checks how dates are written as text, how local fields depend on the time zone, and where the
 * accepted range ends. Each test that prints or builds local dates first sets a zone through
 * ScopedTimeZone, so the results do not depend on the machine. UTC dates differ from local ones by
 * the final Z and also in comparisons.
 */
#include "src/core/time/date_time.hpp"

#include <gtest/gtest.h>

#include "tests/support/scoped_time_zone.hpp"

namespace quorvel {
namespace {

using test::ScopedTimeZone;

TEST(DateTime, Iso8601Encoding) {
    ScopedTimeZone zone("UTC0");
    struct Case {
        DateTime date;
        const char* iso;
        const char* text;
    };
    // The fraction has three digits, or six when there are microseconds: 123 microseconds give
    // ".000123". Years outside four digits get a sign and six digits: 253402300800000 is the first
    // millisecond of year 10000, and -62167219200001 the last one before year 0.
    const std::vector<Case> cases{
        {DateTime::local({.year = 2024, .month = 5, .day = 17, .hour = 14, .minute = 3, .second = 22}),
         "2024-05-17T14:03:22.000", "2024-05-17 14:03:22.000"},
        {DateTime::local({.year = 2024,
                          .month = 5,
                          .day = 17,
                          .hour = 14,
                          .minute = 3,
                          .second = 22,
                          .millisecond = 0,
                          .microsecond = 123}),
         "2024-05-17T14:03:22.000123", "2024-05-17 14:03:22.000123"},
        {DateTime::utc({.year = 2024, .month = 1, .day = 2, .millisecond = 45}), "2024-01-02T00:00:00.045Z",
         "2024-01-02 00:00:00.045Z"},
        {DateTime::fromMillisecondsSinceEpoch(0), "1970-01-01T00:00:00.000", "1970-01-01 00:00:00.000"},
        {DateTime::fromMillisecondsSinceEpoch(-1), "1969-12-31T23:59:59.999", "1969-12-31 23:59:59.999"},
        {DateTime::fromMillisecondsSinceEpoch(253402300800000), "+010000-01-01T00:00:00.000",
         "+010000-01-01 00:00:00.000"},
        {DateTime::fromMillisecondsSinceEpoch(-62167219200001), "-000001-12-31T23:59:59.999",
         "-000001-12-31 23:59:59.999"},
        {DateTime::fromMillisecondsSinceEpoch(DateTime::maxMillisecondsSinceEpoch),
         "+275760-09-13T00:00:00.000", "+275760-09-13 00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(c.date.toIso8601String(), c.iso);
        EXPECT_EQ(c.date.toString(), c.text);
    }
}

TEST(DateTime, LocalFieldsFollowTheTimeZone) {
    // POSIX counts offsets westwards, so "-1" is one hour ahead of UTC. Summer time adds another
    // hour from the last Sunday of March to the last of October, hence 14:03 UTC reads as 16:03 in
    // May.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");  // POSIX rule: no tzdata needed
    const DateTime summer = DateTime::fromMillisecondsSinceEpoch(1715954602000);  // 2024-05-17T14:03:22Z
    EXPECT_EQ(summer.toIso8601String(), "2024-05-17T16:03:22.000");
    EXPECT_EQ(summer.toUtc().toIso8601String(), "2024-05-17T14:03:22.000Z");
    EXPECT_EQ(DateTime::local({.year = 2024, .month = 5, .day = 17, .hour = 16, .minute = 3, .second = 22}),
              summer);
}

TEST(DateTime, RangeAndEquality) {
    // The maximum itself is accepted, as the encoding cases show. One millisecond beyond it, on
    // either side of the epoch, must throw.
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(DateTime::maxMillisecondsSinceEpoch + 1),
                 std::out_of_range);
    EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(-DateTime::maxMillisecondsSinceEpoch - 1),
                 std::out_of_range);
    // -1500 microseconds are -1.5 milliseconds; plain integer division would cut this to -1.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1500).millisecondsSinceEpoch(), -2) << "rounded down";
    EXPECT_NE(DateTime::fromMillisecondsSinceEpoch(5), DateTime::fromMillisecondsSinceEpoch(5, true))
        << "a local and a UTC date of the same instant differ";
}

}  // namespace
}  // namespace quorvel
