/*
 * Packs method calls and their answers as sequences of standard codec values. No total length is
 * written, because each value shows where it ends; the decoders read the parts in the order in
 * which the encoders wrote them, then insist that the message is used up. An envelope has one
 * extra leading byte that tells a result from an error.
 */
#include "platform_channel/codec/standard_method_codec.hpp"

#include "platform_channel/codec/byte_stream.hpp"
#include "platform_channel/codec/standard_message_codec.hpp"

namespace platform_channel {

namespace {

// Envelope kinds are separate from the message codec's value kinds, which also use 0 and 1; only
// the position at the front of an envelope tells them apart.
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kError = 1;

// Reads a whole value of any kind before checking it, so a wrong kind is reported by the name of
// the part, given in what.
std::string readText(ByteReader& reader, const char* what) {
    EncodableValue value = StandardMessageCodec::instance().readValue(reader);
    auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        throw CodecError(std::string(what) + " is not text");
    }
    return std::move(*text);
}

void expectEnd(const ByteReader& reader) {
    if (!reader.atEnd()) {
        throw CodecError("bytes left after the envelope");
    }
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

// Arguments are written even when there are none, as a single none byte, since decodeMethodCall
// reads exactly two values.
std::vector<std::uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    const auto& codec = StandardMessageCodec::instance();
    ByteWriter writer;
    codec.writeValue(writer, EncodableValue(call.methodName()));
    codec.writeValue(writer, call.arguments());
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> message) const {
    ByteReader reader(message);
    std::string name = readText(reader, "method name");
    EncodableValue arguments = StandardMessageCodec::instance().readValue(reader);
    expectEnd(reader);
    return {std::move(name), std::move(arguments)};
}

std::vector<std::uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) const {
    ByteWriter writer;
    // A none result therefore gives the two bytes 00 00, which keeps it distinct from an empty
    // reply.
    writer.writeByte(kSuccess);
    StandardMessageCodec::instance().writeValue(writer, result);
    return writer.take();
}

std::vector<std::uint8_t> StandardMethodCodec::encodeErrorEnvelope(std::string_view code,
                                                                   std::string_view message,
                                                                   const EncodableValue& details) const {
    const auto& codec = StandardMessageCodec::instance();
    ByteWriter writer;
    writer.writeByte(kError);
    codec.writeValue(writer, EncodableValue(code));
    codec.writeValue(writer, EncodableValue(message));
    codec.writeValue(writer, details);
    return writer.take();
}

MethodResponse StandardMethodCodec::decodeEnvelope(std::span<const std::uint8_t> envelope) const {
    ByteReader reader(envelope);
    // An empty envelope throws here as truncated, so a caller must sort out empty replies before
    // decoding.
    const std::uint8_t kind = reader.readByte();
    if (kind == kSuccess) {
        EncodableValue result = StandardMessageCodec::instance().readValue(reader);
        expectEnd(reader);
        return result;
    }
    if (kind == kError) {
        MethodError error;
        error.code = readText(reader, "error code");
        error.message = readText(reader, "error message");
        error.details = StandardMessageCodec::instance().readValue(reader);
        expectEnd(reader);
        return error;
    }
    throw CodecError("unknown envelope kind " + std::to_string(kind));
}

}  // namespace platform_channel
