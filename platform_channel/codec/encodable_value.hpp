#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform_channel {

class EncodableValue;

// Orders values by kind first (in the variant's order), then by value; lists and maps item by item.
struct EncodableValueLess {
    bool operator()(const EncodableValue& a, const EncodableValue& b) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;

// The kinds of value that travel on a channel, in the order in which map keys sort by kind.
using EncodableVariant = std::variant<std::monostate,             // none
                                      bool,                       //
                                      std::int32_t,               //
                                      std::int64_t,               //
                                      double,                     //
                                      std::string,                // UTF-8 text
                                      std::vector<std::uint8_t>,  //
                                      std::vector<std::int32_t>,  //
                                      std::vector<std::int64_t>,  //
                                      std::vector<double>,        //
                                      EncodableList,              //
                                      EncodableMap>;

// One value of the standard message codec: none, boolean, 32- and 64-bit integer, floating-point number,
// text, byte/int32/int64/double arrays, list or map. A std::variant with a few conveniences: read it with
// std::get_if / std::holds_alternative.
class EncodableValue : public EncodableVariant {
  public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // Text literals are text, never booleans.
    EncodableValue(const char* text)
        : EncodableVariant(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    EncodableValue(std::string_view text) : EncodableVariant(std::string(text)) {}  // NOLINT

    [[nodiscard]] bool isNone() const noexcept { return std::holds_alternative<std::monostate>(*this); }

    // (No operator<: the variant's own three-way comparison cannot handle a type that contains itself.)
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return compare(a, b) == 0; }

    // Negative, zero or positive as a orders before, with or after b (see EncodableValueLess).
    static int compare(const EncodableValue& a, const EncodableValue& b);
};

inline bool EncodableValueLess::operator()(const EncodableValue& a, const EncodableValue& b) const {
    return EncodableValue::compare(a, b) < 0;
}

// A readable text form for logs and error messages: null, true, 42, 0.5, text as it is, [a, b], {k: v}.
std::string toText(const EncodableValue& value);

}  // namespace platform_channel
