/*
 * Reads typed values out of a call's argument map without failing: a missing key or an unsuitable
 * type gives an empty string or the caller's default. Integers are also accepted as floating-point
 * numbers and as text, with different treatment of values that do not fit.
 */
#include "windows_plugin/argument_readers.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace pixmill {

using platform_channel::EncodableMap;
using platform_channel::EncodableValue;

namespace {

// The pointer refers into the map and is valid while that entry exists.
const EncodableValue* find(const EncodableMap& arguments, const std::string& key) {
    const auto found = arguments.find(EncodableValue(key));
    return found == arguments.end() ? nullptr : &found->second;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal integer at the start of the text, as the C library's conversion reads it.
std::optional<std::int32_t> parseLeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    std::int64_t magnitude = 0;
    // One more than the largest value, so that -2147483648 can be read; the positive 2147483648 is
    // turned away after the sign is applied. Checking after each digit also keeps the 64-bit sum
    // from overflowing.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) {
            return std::nullopt;  // does not fit, however many digits follow
        }
        ++i;
    }
    // Text without digits has no value, but text after the digits is ignored: "12px" gives 12.
    if (i == digitsStart) {
        return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string GetStringArgument(const EncodableMap& arguments, const std::string& key) {
    const EncodableValue* value = find(arguments, key);
    if (value == nullptr) {
        return {};
    }
    const auto* text = std::get_if<std::string>(value);
    return text != nullptr ? *text : std::string();
}

std::int32_t GetIntArgument(const EncodableMap& arguments, const std::string& key,
                            std::int32_t defaultValue) {
    const EncodableValue* value = find(arguments, key);
    if (value == nullptr) {
        return defaultValue;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        // Keeps the low 32 bits instead of using the default: 4294967297 gives 1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*integer)));
    }
    if (const auto* number = std::get_if<double>(value)) {
        // Drops the fraction toward zero, so -3.7 gives -3. The range is checked before the cast,
        // which would be undefined for NaN, infinities and larger values.
        const double truncated = std::trunc(*number);
        if (!std::isfinite(truncated) || truncated < std::numeric_limits<std::int32_t>::min() ||
            truncated > std::numeric_limits<std::int32_t>::max()) {
            return defaultValue;
        }
        return static_cast<std::int32_t>(truncated);
    }
    if (const auto* text = std::get_if<std::string>(value)) {
        return parseLeadingInteger(*text).value_or(defaultValue);
    }
    return defaultValue;
}

}  // namespace pixmill
