/*
 * Checks that method calls and reply envelopes survive encoding and decoding, and that broken ones
 * raise CodecError. A decoded envelope holds either the success value or a MethodError, so the
 * tests ask which one it is before they read it. Some broken inputs are written out as bytes,
 * others are made by cutting or extending a message the codec encoded itself.
 */
#include "platform_channel/codec/standard_method_codec.hpp"

#include <gtest/gtest.h>

#include "platform_channel/codec/codec_error.hpp"

namespace platform_channel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const StandardMethodCodec& codec() {
    return StandardMethodCodec::instance();
}

TEST(StandardMethodCodec, CallsSurviveARoundTrip) {
    const EncodableMap arguments{{EncodableValue("sourcePath"), EncodableValue("/a/b.jpg")},
                                 {EncodableValue("maxDimension"), EncodableValue("400")}};
    // Arguments need not be a map: null and a list must come back unchanged too.
    for (const EncodableValue& value :
         {EncodableValue(arguments), EncodableValue(), EncodableValue(EncodableList{1})}) {
        const MethodCall decoded =
            codec().decodeMethodCall(codec().encodeMethodCall(MethodCall("processImage", value)));
        EXPECT_EQ(decoded.methodName(), "processImage");
        EXPECT_EQ(decoded.arguments(), value);
    }
}

TEST(StandardMethodCodec, EnvelopesSurviveARoundTrip) {
    const MethodResponse success =
        codec().decodeEnvelope(codec().encodeSuccessEnvelope(EncodableValue("/out.jpg")));
    // An ASSERT, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<EncodableValue>(success));
    EXPECT_EQ(std::get<EncodableValue>(success), EncodableValue("/out.jpg"));

    const MethodResponse error = codec().decodeEnvelope(codec().encodeErrorEnvelope(
        "native_error", "Echec du traitement", EncodableValue(std::int64_t{-2147024894})));
    ASSERT_TRUE(std::holds_alternative<MethodError>(error));
    EXPECT_EQ(std::get<MethodError>(error).code, "native_error");
    EXPECT_EQ(std::get<MethodError>(error).message, "Echec du traitement");
    EXPECT_EQ(std::get<MethodError>(error).details, EncodableValue(std::int64_t{-2147024894}));
}

TEST(StandardMethodCodec, MalformedCallsAndEnvelopesAreErrors) {
    const Bytes validCall = codec().encodeMethodCall(MethodCall("m", EncodableValue(1)));
    const Bytes validError = codec().encodeErrorEnvelope("c", "m", EncodableValue());
    // The argument 1 is an int32, one kind byte and four bytes of number, so cutting five bytes
    // leaves just the name. The second case has a complete int32 where the name belongs.
    const std::vector<std::pair<const char*, Bytes>> calls = {
        {"empty", {}},
        {"name is not text", {3, 1, 0, 0, 0, 0}},
        {"arguments missing", Bytes(validCall.begin(), validCall.end() - 5)},
        {"bytes left over",
         [&] {
             Bytes b = validCall;
             b.push_back(0);
             return b;
         }()},
    };
    for (const auto& [name, bytes] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)codec().decodeMethodCall(bytes), CodecError);
    }
    // In the case of the error code, 1 opens an error envelope and the 0 after it is a null code;
    // the empty text (6, 0) and the null details are well formed. The details of validError are
    // null, a single byte, so cutting one byte removes them whole.
    const std::vector<std::pair<const char*, Bytes>> envelopes = {
        {"empty", {}},
        {"unknown envelope kind", {2, 0}},
        {"success without a value", {0}},
        {"error code not text", {1, 0, 6, 0, 0}},
        {"error truncated", Bytes(validError.begin(), validError.end() - 1)},
        {"bytes left over",
         [&] {
             Bytes b = validError;
             b.push_back(0);
             return b;
         }()},
    };
    for (const auto& [name, bytes] : envelopes) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)codec().decodeEnvelope(bytes), CodecError);
    }
}

}  // namespace
}  // namespace platform_channel
