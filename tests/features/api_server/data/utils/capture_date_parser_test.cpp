/*
 * Runs tables of date texts through the two CaptureDateParser functions and compares the results
 * with dates built by hand. Each row goes to expectCases, which receives the parser as a plain
 * function pointer, so both tests share one checking loop. An expected nullopt means that the text
 * must be refused. The accepted rows also settle which kind of date comes out: a text without a
 * zone gives a local date, and one with a zone gives a UTC date shifted by its offset.
 */
#include "src/features/api_server/data/utils/capture_date_parser.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Pieces left out count as zero, so local(2023, 5, 17) is local midnight.
DateTime local(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0) {
    return DateTime::local({y, mo, d, h, mi, s, ms, us});
}

DateTime utc(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0) {
    return DateTime::utc({y, mo, d, h, mi, s, ms, us});
}

struct Case {
    std::string text;
    std::optional<DateTime> expected;
};

// A mismatch in presence ends the whole call through ASSERT_EQ, so the rows after it are not
// checked. That stop is needed: past it, a parsed value guarantees that c.expected holds one too
// and can be dereferenced.
void expectCases(const std::vector<Case>& cases, std::optional<DateTime> (*parse)(std::string_view)) {
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const auto parsed = parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.expected->microsecondsSinceEpoch());
            // The instant alone is not enough. On a machine whose zone is UTC, a local 14:22:31
            // and a UTC 14:22:31 have the same microsecond count, and only this flag tells them
            // apart.
            EXPECT_EQ(parsed->isUtc(), c.expected->isUtc());
        }
    }
}

// An offset is subtracted to reach UTC: 14:22:31-04:30 becomes 14:22:31 plus 4:30, which is
// 18:52:31.
TEST(CaptureDateParser, ReadsExifDateTextsAsLocalTimes) {
    expectCases(
        {
            {"2023:05:17 14:22:31", local(2023, 5, 17, 14, 22, 31)},
            {"2000:01:01 00:00:00", local(2000, 1, 1)},
            {"1999:12:31 23:59:59", local(1999, 12, 31, 23, 59, 59)},
            {"2024:02:29 12:00:00", local(2024, 2, 29, 12)},
            // pieces after the second are ignored
            {"2023:05:17 14:22:31 extra words", local(2023, 5, 17, 14, 22, 31)},
            // fractions and zones carried by the second piece
            {"2023:05:17 14:22:31.5", local(2023, 5, 17, 14, 22, 31, 500)},
            {"2023:05:17 14:22:31Z", utc(2023, 5, 17, 14, 22, 31)},
            {"2023:05:17 14:22:31+02:00", utc(2023, 5, 17, 12, 22, 31)},
            // a text without a space is ISO 8601
            {"2023-05-17T14:22:31", local(2023, 5, 17, 14, 22, 31)},
            {"2023-05-17", local(2023, 5, 17)},
            {"2023-05-17T14:22:31-04:30", utc(2023, 5, 17, 18, 52, 31)},
            // no date
            {"", std::nullopt},
            {"0000:00:00 00:00:00", std::nullopt},
            {":  :     :  :", std::nullopt},
            {"2023:05:17  14:22:31", std::nullopt},  // two spaces: the second piece is empty
            {"2023:02:30 10:00:00", std::nullopt},
            {"2023:13:01 10:00:00", std::nullopt},
            {"2023:05:17 24:00:00", std::nullopt},
            {"2023:05:17 14:60:00", std::nullopt},
            {"2023:05:17 14:22:61", std::nullopt},
            {"2023:05:17", std::nullopt},  // colons are only replaced when a time follows
            {"17/05/2023 14:22", std::nullopt},
            {"2023:05:17 14:22:31 ", local(2023, 5, 17, 14, 22, 31)},
        },
        &CaptureDateParser::parseExifDateTime);
}

// Fraction digits after the sixth are dropped, so .123456789 gives 123 ms and 456 us, and ",25"
// reads as 250 ms. An offset may move the day: 00:30 at +01 is 23:30 UTC on the day before. 2100
// is refused for 29 February because a century year is a leap year only when 400 divides it.
TEST(CaptureDateParser, ReadsTheUsualIso8601Forms) {
    expectCases(
        {
            {"2023-05-17 14:22:31", local(2023, 5, 17, 14, 22, 31)},
            {"20230517T142231", local(2023, 5, 17, 14, 22, 31)},
            {"2023-05-17T14:22", local(2023, 5, 17, 14, 22)},
            {"2023-05-17T14", local(2023, 5, 17, 14)},
            {"2023-05-17T14:22:31.123456789", local(2023, 5, 17, 14, 22, 31, 123, 456)},
            {"2023-05-17T14:22:31,25", local(2023, 5, 17, 14, 22, 31, 250)},
            {"2023-05-17T14:22:31z", utc(2023, 5, 17, 14, 22, 31)},
            {"2023-05-17T14:22:31 Z", utc(2023, 5, 17, 14, 22, 31)},
            {"2023-05-17T14:22:31+0530", utc(2023, 5, 17, 8, 52, 31)},
            {"2023-05-17T00:30:00+01", utc(2023, 5, 16, 23, 30)},
            {"+012023-05-17T00:00:00Z", utc(12023, 5, 17)},
            {"2024-02-29", local(2024, 2, 29)},
            {"2023-02-29", std::nullopt},
            {"2100-02-29", std::nullopt},
            {"2023-5-17", std::nullopt},
            {"2023-05-17T", std::nullopt},
            {"2023-05-17T14:", std::nullopt},
            {"2023-05-17T14:22:", std::nullopt},
            {"2023-05-17T14:22:31.", std::nullopt},
            {"2023-05-17T14:22:31+", std::nullopt},
            {"2023-05-17T14:22:31+02:", std::nullopt},
            {"2023-05-17T14:22:31+24:00", std::nullopt},
            {"2023-05-17T14:22:31 junk", std::nullopt},
            {"2023-00-10", std::nullopt},
            {"2023-01-00", std::nullopt},
            {"-999999-01-01", std::nullopt},  // beyond the date range
            {"not a date", std::nullopt},
        },
        &CaptureDateParser::parseIso8601);
}

}  // namespace
}  // namespace quorvel
