/*
 * Pins down how the plugin's argument readers turn loosely typed map entries into an integer or a
 * text. The integer reader is checked with a table of values run against one default, the text
 * reader with single expectations. Both are called with a map of at most one entry, so a result
 * depends on that entry's key and value alone.
 */
#include "windows_plugin/argument_readers.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace pixmill {
namespace {

using platform_channel::EncodableList;
using platform_channel::EncodableMap;
using platform_channel::EncodableValue;

// Stores the value under the key "key", the name most expectations then ask for.
EncodableMap withValue(EncodableValue value) {
    return {{EncodableValue("key"), std::move(value)}};
}

TEST(GetIntArgument, ReadsTextSixtyFourBitIntegersAndNumbersOnly) {
    struct Case {
        const char* name;
        std::optional<EncodableValue> value;  // none: key absent
        std::int32_t expected;
    };
    // Differs from every value the cases expect to be read, so a result of 1920 can only be the
    // default.
    constexpr std::int32_t fallback = 1920;
    // Wide integers are cut while texts and doubles are range-checked: 0x100000190 keeps 0x190,
    // which is 400, but the text "2147483648", one above the maximum, gives the default instead of
    // wrapping. Text is read up to the first character that is not a digit, hence 400 from
    // "400px".
    const std::vector<Case> cases = {
        {"text 400", EncodableValue("400"), 400},
        {"int32 400", EncodableValue(std::int32_t{400}), fallback},
        {"int64 400", EncodableValue(std::int64_t{400}), 400},
        {"int64 keeps its low 32 bits", EncodableValue(std::int64_t{0x100000190}), 400},
        {"int64 low bits read as signed", EncodableValue(std::int64_t{0xFFFFFFFF}), -1},
        {"double 399.9", EncodableValue(399.9), 399},
        {"double -399.9 toward zero", EncodableValue(-399.9), -399},
        {"double out of range", EncodableValue(1e12), fallback},
        {"double not a number", EncodableValue(std::numeric_limits<double>::quiet_NaN()), fallback},
        {"text 0", EncodableValue("0"), 0},
        {"text -5", EncodableValue("-5"), -5},
        {"text abc", EncodableValue("abc"), fallback},
        {"text 400px", EncodableValue("400px"), 400},
        {"text with leading blanks", EncodableValue(" \t\n400"), 400},
        {"text with a plus sign", EncodableValue("+75"), 75},
        {"text sign alone", EncodableValue("-"), fallback},
        {"text blank", EncodableValue(""), fallback},
        {"text 32-bit maximum", EncodableValue("2147483647"), 2147483647},
        {"text 32-bit minimum", EncodableValue("-2147483648"), std::numeric_limits<std::int32_t>::min()},
        {"text above 32 bits", EncodableValue("2147483648"), fallback},
        {"text far above 32 bits", EncodableValue("99999999999999999999999"), fallback},
        {"text below 32 bits", EncodableValue("-2147483649"), fallback},
        {"bool", EncodableValue(true), fallback},
        {"none", EncodableValue(), fallback},
        {"list", EncodableValue(EncodableList{400}), fallback},
        {"absent", std::nullopt, fallback},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, as all cases share one expectation line.
        SCOPED_TRACE(c.name);
        // An absent key becomes an empty map, unlike the "none" case, where the key is present
        // with an empty value.
        const EncodableMap arguments = c.value ? withValue(*c.value) : EncodableMap{};
        EXPECT_EQ(GetIntArgument(arguments, "key", fallback), c.expected);
    }
}

TEST(GetStringArgument, ReadsTextOnly) {
    EXPECT_EQ(GetStringArgument(withValue(EncodableValue("C:/Photos/a.jpg")), "key"), "C:/Photos/a.jpg");
    // An integer is not converted to text; it gives the same result as a none value or a missing
    // key.
    EXPECT_EQ(GetStringArgument(withValue(EncodableValue(std::int32_t{5})), "key"), "");
    EXPECT_EQ(GetStringArgument(withValue(EncodableValue()), "key"), "");
    EXPECT_EQ(GetStringArgument(withValue(EncodableValue("x")), "other"), "");
    // Only text keys count: an integer key 1 is not the text "1".
    EXPECT_EQ(GetStringArgument({{EncodableValue(std::int32_t{1}), EncodableValue("x")}}, "1"), "");
}

}  // namespace
}  // namespace pixmill
