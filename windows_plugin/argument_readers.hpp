#pragma once

#include <cstdint>
#include <string>

#include "platform_channel/codec/encodable_value.hpp"

namespace pixmill {

// The text under key; empty when the key is absent or its value is not text.
std::string GetStringArgument(const platform_channel::EncodableMap& arguments, const std::string& key);

// The integer under key, read from:
//   a 64-bit integer: its low 32 bits as a signed integer;
//   a floating-point number: truncated toward zero (the default when it is not a number or does not fit);
//   text: leading white space skipped, an optional sign and the digits that follow, the rest ignored (the
//         default without digits, or when the value does not fit in 32 bits).
// Anything else, a 32-bit integer included (the application sends numbers as text), and an absent key:
// the default.
std::int32_t GetIntArgument(const platform_channel::EncodableMap& arguments, const std::string& key,
                            std::int32_t defaultValue);

}  // namespace pixmill
