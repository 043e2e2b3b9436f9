/*
 * Checks the binary message codec in both directions: an encoded and decoded value must come back
 * equal and of the same kind, and bytes that are no complete message must raise CodecError. The
 * table of roundTripCases feeds the round trip, truncation and random damage tests, so a case
 * added there reaches all three. Fixed byte sequences pin the wire format too, since a round trip
 * can't notice a change made alike in encoder and decoder.
 */
#include "platform_channel/codec/standard_message_codec.hpp"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "platform_channel/codec/codec_error.hpp"

namespace platform_channel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const StandardMessageCodec& codec() {
    return StandardMessageCodec::instance();
}

EncodableValue roundTrip(const EncodableValue& value) {
    return codec().decodeMessage(codec().encodeMessage(value));
}

struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

std::vector<RoundTripCase> roundTripCases() {
    EncodableMap nested{
        {EncodableValue("list"), EncodableValue(EncodableList{1, "two", 3.5, EncodableValue()})},
        {EncodableValue(7), EncodableValue(EncodableMap{{EncodableValue(true), EncodableValue("x")}})},
        {EncodableValue(std::int64_t{-1}), EncodableValue(std::vector<double>{1.5, -0.0})}};
    std::string longText(300, 'a');  // a size that takes two varint bytes
    // NaN has a test of its own, as it is unequal even to itself. The text with a NUL passes its
    // length, 3, because a string built from the bare literal would end at the NUL.
    return {
        {"none", EncodableValue()},
        {"false", EncodableValue(false)},
        {"true", EncodableValue(true)},
        {"int32", EncodableValue(std::int32_t{-123456})},
        {"int32 extremes", EncodableValue(EncodableList{std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()})},
        {"int64", EncodableValue(std::int64_t{-2147024894})},
        {"int64 extremes", EncodableValue(EncodableList{std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()})},
        {"double", EncodableValue(399.9)},
        {"double infinity", EncodableValue(-std::numeric_limits<double>::infinity())},
        {"text", EncodableValue("C:/Photos/été/IMG_0042.jpg")},
        {"empty text", EncodableValue("")},
        {"long text", EncodableValue(longText)},
        {"text with NUL", EncodableValue(std::string("a\0b", 3))},
        {"bytes", EncodableValue(std::vector<std::uint8_t>{0, 1, 254, 255})},
        {"int32 list", EncodableValue(std::vector<std::int32_t>{-1, 0, 1})},
        {"int64 list", EncodableValue(std::vector<std::int64_t>{std::int64_t{1} << 40})},
        {"double list", EncodableValue(std::vector<double>{0.25, 1e300})},
        {"empty list", EncodableValue(EncodableList{})},
        {"empty map", EncodableValue(EncodableMap{})},
        {"nested", EncodableValue(nested)},
    };
}

TEST(StandardMessageCodec, EveryKindSurvivesARoundTrip) {
    for (const auto& testCase : roundTripCases()) {
        SCOPED_TRACE(testCase.name);
        const EncodableValue decoded = roundTrip(testCase.value);
        // The kind is checked apart from the value: -2147024894 would fit into an int32 too, yet
        // it must come back as the int64 it was.
        EXPECT_EQ(decoded.index(), testCase.value.index());
        EXPECT_EQ(decoded, testCase.value);
    }
}

TEST(StandardMessageCodec, NotANumberSurvivesARoundTrip) {
    const EncodableValue decoded = roundTrip(EncodableValue(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(std::holds_alternative<double>(decoded));
    EXPECT_TRUE(std::isnan(std::get<double>(decoded)));
}

// The first byte is the kind, then comes the payload, for numbers with the lowest byte first: 400
// is 0x190, so 0x90 is followed by 0x01.
TEST(StandardMessageCodec, KindsStayApartOnTheWire) {
    // 400 as an int32, an int64 and a text are three different values to the plugin.
    EXPECT_EQ(codec().encodeMessage(EncodableValue(std::int32_t{400})), (Bytes{3, 0x90, 0x01, 0, 0}));
    EXPECT_EQ(codec().encodeMessage(EncodableValue(std::int64_t{400})),
              (Bytes{4, 0x90, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(codec().encodeMessage(EncodableValue("400")), (Bytes{6, 3, '4', '0', '0'}));
    // One kind byte, two for the size, as 200 is above the 127 that one varint byte can hold, then
    // the text: 203 bytes.
    EXPECT_EQ(codec().encodeMessage(EncodableValue(std::string(200, 'x'))).size(), 1u + 2u + 200u);
}

TEST(StandardMessageCodec, MapKeysOfDifferentKindsStayDistinct) {
    EncodableMap map{{EncodableValue(std::int32_t{1}), EncodableValue("int32")},
                     {EncodableValue(std::int64_t{1}), EncodableValue("int64")},
                     {EncodableValue("1"), EncodableValue("text")}};
    // Checked before the round trip, which would also pass for a map whose keys had already merged
    // into one.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(roundTrip(EncodableValue(map)), EncodableValue(map));
}

TEST(StandardMessageCodec, EveryTruncationOfAValidMessageIsAnError) {
    for (const auto& testCase : roundTripCases()) {
        SCOPED_TRACE(testCase.name);
        const Bytes message = codec().encodeMessage(testCase.value);
        for (std::size_t length = 0; length < message.size(); ++length) {
            SCOPED_TRACE(length);
            const Bytes prefix(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_THROW((void)codec().decodeMessage(prefix), CodecError);
        }
    }
}

TEST(StandardMessageCodec, MalformedMessagesAreErrors) {
    Bytes deepList;
    // Runs maxNesting + 1 times, one list more than the decoder takes. With a limit of 2 the bytes
    // would be 11, 1, 11, 1, 11, 1, and the final 0 completes the innermost list, so that depth
    // alone is at fault.
    for (int i = 0; i <= StandardMessageCodec::maxNesting; ++i) {
        deepList.insert(deepList.end(), {11, 1});  // a list holding one value, nested
    }
    deepList.push_back(0);
    // Sizes are varints with seven bits a byte: 0xFF four times and 0x1F make 33 bits, while with
    // 0x0F the count is 4294967295, which fits into 32 bits but far exceeds the one byte that
    // follows. In the duplicate case key 0 comes twice, with the values 1 and 2.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown kind", {13}},
        {"bytes left after the value", {0, 0}},
        {"text longer than the message", {6, 10, 'a'}},
        {"size varint never ends", {6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"size above 32 bits", {6, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
        {"list count larger than the message", {11, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0}},
        {"double list count larger than the message", {10, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"map with a duplicate key", {12, 2, 0, 1, 0, 2}},
        {"map value missing", {12, 1, 0}},
        {"nested too deep", deepList},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)codec().decodeMessage(bytes), CodecError);
    }
}

TEST(StandardMessageCodec, NestingUpToTheLimitIsAccepted) {
    // The leaf is no list itself, so exactly maxNesting lists surround it, the most that the
    // decoder must take.
    EncodableValue value("leaf");
    for (int i = 0; i < StandardMessageCodec::maxNesting; ++i) {
        value = EncodableValue(EncodableList{value});
    }
    EXPECT_EQ(roundTrip(value), value);
}

// The fixed seed gives the same messages on each run, so a failure can be repeated.
TEST(StandardMessageCodec, DamagedMessagesDecodeOrFailCleanly) {
    // Random bytes and valid messages with random bytes changed: each decodes to a value that survives a
    // round trip of its own, or is a CodecError; nothing else (the sanitizer build checks the reads).
    std::mt19937 random(11);
    std::vector<Bytes> messages;
    for (const auto& testCase : roundTripCases()) {
        messages.push_back(codec().encodeMessage(testCase.value));
    }
    int decoded = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes message;
        if (i % 2 == 0) {
            message.resize(random() % 24);
            for (auto& byte : message) {
                byte = static_cast<std::uint8_t>(random() % 16);  // mostly valid kinds and small sizes
            }
        } else {
            message = messages[random() % messages.size()];
            // With a size of 0 the remainder below would be undefined.
            if (message.empty()) {
                continue;
            }
            for (int change = 0; change < 3; ++change) {
                message[random() % message.size()] = static_cast<std::uint8_t>(random());
            }
        }
        try {
            // An exception other than CodecError is not caught below and fails the test.
            const EncodableValue value = codec().decodeMessage(message);
            ++decoded;
            // Compared as bytes, so that NaN payloads compare too.
            const Bytes canonical = codec().encodeMessage(value);
            // The damaged message itself is not the yardstick, as it need not have the form the
            // encoder writes; its re-encoded form is.
            EXPECT_EQ(codec().encodeMessage(codec().decodeMessage(canonical)), canonical);
        } catch (const CodecError&) {
        }
    }
    // If each message were refused, the comparison above would never run and the loop would prove
    // nothing.
    EXPECT_GT(decoded, 0);
}

TEST(EncodableValueText, ReadsLikeTheValue) {
    EXPECT_EQ(toText(EncodableValue()), "null");
    EXPECT_EQ(toText(EncodableValue(std::int64_t{-2147024894})), "-2147024894");
    // A whole double keeps its decimal, which tells it from the integer 2.
    EXPECT_EQ(toText(EncodableValue(2.0)), "2.0");
    EXPECT_EQ(toText(EncodableValue("")), "");
    EXPECT_EQ(toText(EncodableValue(EncodableList{1, "a", true})), "[1, a, true]");
    EXPECT_EQ(toText(EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(1.5)}})), "{k: 1.5}");
}

}  // namespace
}  // namespace platform_channel
