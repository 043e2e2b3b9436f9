#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform_channel/codec/encodable_value.hpp"
#include "platform_channel/codec/method_call.hpp"

namespace platform_channel {

// An error answer to a method call.
struct MethodError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// The answer carried by a non-empty reply: a success value or an error. (An empty reply means that
// nothing answered the call: no handler on the channel, or a handler that does not know the method.)
using MethodResponse = std::variant<EncodableValue, MethodError>;

// The standard method codec, built on the standard message codec:
//   call:              the method name (a text value), then the arguments (one value)
//   success envelope:  byte 0, then the result (one value)
//   error envelope:    byte 1, then the code (text), the message (text) and the details (one value)
// Decoding throws CodecError on anything else, bytes left over included.
class StandardMethodCodec {
  public:
    static const StandardMethodCodec& instance();

    [[nodiscard]] std::vector<std::uint8_t> encodeMethodCall(const MethodCall& call) const;
    [[nodiscard]] MethodCall decodeMethodCall(std::span<const std::uint8_t> message) const;

    [[nodiscard]] std::vector<std::uint8_t> encodeSuccessEnvelope(const EncodableValue& result) const;
    [[nodiscard]] std::vector<std::uint8_t> encodeErrorEnvelope(std::string_view code,
                                                                std::string_view message,
                                                                const EncodableValue& details) const;
    [[nodiscard]] MethodResponse decodeEnvelope(std::span<const std::uint8_t> envelope) const;
};

}  // namespace platform_channel
