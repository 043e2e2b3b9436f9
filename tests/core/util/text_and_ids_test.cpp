/*
 * Checks small text helpers: percent decoding, the length of a UTF-8 character, UUIDs, JSON output
 * and the version text. Common to the decoding, length and JSON tests is the treatment of bytes
 * that are not UTF-8: the decoder refuses them, the length is 0, and the JSON writer replaces
 * them.
 */
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/services/version_service.hpp"
#include "src/core/util/json.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/core/util/text.hpp"
#include "src/core/util/uuid.hpp"

namespace quorvel {
namespace {

TEST(PercentDecoding, UriComponent) {
    struct Case {
        std::string input;
        std::optional<std::string> decoded;
    };
    // The escapes are turned into bytes first and the result must then be UTF-8, so "%C3%A9" is a
    // letter and "%FF" is refused. Decoding does not judge paths: "%2e%2E%2Fetc" gives "../etc",
    // so a check of names has to come after it.
    const std::vector<Case> cases{
        {"u%20x", "u x"},
        {"a+b", "a+b"},
        {"%C3%A9l%C3%A8ve", "élève"},
        {"IMG%20A_1.jpg", "IMG A_1.jpg"},
        {"%2e%2E%2Fetc", "../etc"},
        {"50%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%FF", std::nullopt},        // not UTF-8
        {"%C3%28", std::nullopt},     // broken sequence
        {"%ED%A0%80", std::nullopt},  // surrogate
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(tryDecodeUriComponent(c.input), c.decoded);
    }
    // A plus becomes a space before the escapes are decoded; the other way round, "%2B" would end
    // as a space too.
    EXPECT_EQ(tryDecodeQueryComponent("a+b%2B"), "a b+");
    EXPECT_THROW(decodeUriComponent("%"), InvalidArgumentError);
}

TEST(Utf8, CharacterLengthAtTheStartOfText) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    // Only the first character is measured. A length of 0 means empty or invalid text, so a loop
    // that advances by this length must handle 0 or it would never move on.
    const std::vector<Case> cases{
        {"a\xC3\xA9", 1},
        {"\xC3\xA9t\xC3\xA9", 2},  // é
        {"\xE6\x97\xA5x", 3},      // 日
        {"\xF0\x9F\x98\x80", 4},   // 😀
        {"\xF4\x8F\xBF\xBF", 4},   // U+10FFFF
        {"", 0},
        {"\xFF", 0},              // starts no character
        {"\xA9", 0},              // a continuation byte alone
        {"\xE9t\xE9", 0},         // Latin-1 é
        {"\xE6\x97", 0},          // cut short
        {"\xC3(", 0},             // broken
        {"\xC0\xAF", 0},          // overlong "/"
        {"\xE0\x80\xAF", 0},      // overlong "/"
        {"\xED\xA0\x80", 0},      // surrogate U+D800
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(utf8CharacterLength(c.text), c.length);
    }
}

TEST(Uuid, IsALowercaseVersionFourUuidAndNeverRepeats) {
    // The fixed 4 is the version digit, and one of 8, 9, a or b carries the variant bits.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = generateUuidV4();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        ASSERT_TRUE(seen.insert(id).second);
    }
}

TEST(Json, CompactOrderedAndUtf8) {
    Json value;
    // The key "z" is set before "a" and must come out first: the order of insertion is kept, not
    // sorted. The lone 0xFF becomes U+FFFD, the bytes EF BF BD, instead of making the output fail.
    value["z"] = "é \"quoted\"\n\t\\";
    value["a"] = 1;
    value["bad"] = std::string("ok\xff");
    EXPECT_EQ(toJsonText(value), "{\"z\":\"é \\\"quoted\\\"\\n\\t\\\\\",\"a\":1,\"bad\":\"ok\xEF\xBF\xBD\"}");
}

TEST(VersionService, VersionIsVersionPlusBuildNumberOnTheStableChannel) {
    EXPECT_EQ(VersionService("1.4.0", "27").version, "1.4.0+27");
    // Without a build number the plus sign stays, which is why the pattern below lets the digits
    // after it be absent.
    EXPECT_EQ(VersionService("1.4.0", "").version, "1.4.0+");
    const VersionService built = VersionService::create();
    EXPECT_TRUE(std::regex_match(built.version, std::regex("\\d+\\.\\d+\\.\\d+\\+\\d*"))) << built.version;
    EXPECT_EQ(built.channel, "stable");
}

}  // namespace
}  // namespace quorvel
