/*
 * Checks that versions are ordered number by number from the left, then by the number after the
 * plus, and that other texts give nullopt.
 */
#include "src/core/platform/release_version.hpp"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(ReleaseVersion, OrdersByNumbersThenBuildNumber) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    // As text 1.10.0 would come before 1.9.2; as numbers 9 is less than 10. The last pair is 2^64
    // - 1 against 2^64, so a number too large for 64 bits must neither wrap nor be refused.
    for (const Case& c : {Case{"1.9.2", "1.10.0"}, Case{"1.0.0", "1.0.1"}, Case{"1.2.3", "2.0.0"},
                          Case{"1.4.0+9", "1.4.0+10"}, Case{"1.4.0", "1.4.0+1"}, Case{"1.4.0+27", "1.4.1+1"},
                          Case{"1.2", "1.2.1"}, Case{"9.99.99", "10.0.0"},
                          Case{"1.18446744073709551615.0", "1.18446744073709551616.0"}}) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        const auto lower = ReleaseVersion::parse(c.lower);
        const auto higher = ReleaseVersion::parse(c.higher);
        ASSERT_TRUE(lower && higher);
        EXPECT_LT(*lower, *higher);
        EXPECT_GT(*higher, *lower);
        EXPECT_NE(*lower, *higher);
    }
}

TEST(ReleaseVersion, MissingNumbersLeadingZerosAndAnEmptyBuildNumberCountAsZero) {
    struct Case {
        const char* a;
        const char* b;
    };
    for (const Case& c : {Case{"1.2", "1.2.0"}, Case{"1.02.0", "1.2.0"}, Case{"1.0.0+", "1.0.0"},
                          Case{"1.0.0+0", "1.0.0"}, Case{"1.0.0+007", "1.0.0+7"}}) {
        SCOPED_TRACE(std::string(c.a) + " == " + c.b);
        EXPECT_EQ(ReleaseVersion::parse(c.a), ReleaseVersion::parse(c.b));
    }
}

TEST(ReleaseVersion, RefusesWhatIsNotAVersion) {
    // Digits are required on both sides of a dot, so "1." is refused, while "1.0.0+" above is
    // accepted with build number zero.
    for (const char* text : {"", "abc", "1..2", ".1", "1.", "1.2.0-beta", "v1.2.0", "1.2.0+build",
                             "1.2.0+1+2", " 1.2.0", "1.-2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReleaseVersion::parse(text).has_value());
    }
}

}  // namespace
}  // namespace quorvel::test
