/*
 * Gives channel values a total text form and an ordering, both by visiting the variant. Text goes
 * through toText and TextForm, ordering through compare and Comparison. Lists and maps recurse
 * through the public functions, so a nested value is treated just like a top-level one. The
 * ordering backs both operator== and the key order of EncodableMap.
 */
#include "platform_channel/codec/encodable_value.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace platform_channel {

namespace {

std::string numberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // at most 24 characters, so the buffer is large enough.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // The double 3 comes out as "3" and becomes "3.0", which tells it from an integer; "0.5" and
    // "1e+20" already show it and stay unchanged.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";  // a floating-point number always reads as one
    }
    return text;
}

// Works for each array kind and for lists; format turns one item into text. An empty sequence
// gives "[]".
template <typename Items, typename Format>
std::string joined(const Items& items, Format format) {
    std::string text = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += format(item);
    }
    return text + "]";
}

struct TextForm {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(std::int32_t value) const { return std::to_string(value); }
    std::string operator()(std::int64_t value) const { return std::to_string(value); }
    std::string operator()(double value) const { return numberText(value); }
    std::string operator()(const std::string& value) const { return value; }
    std::string operator()(const std::vector<std::uint8_t>& value) const {
        return joined(value, [](std::uint8_t item) { return std::to_string(item); });
    }
    std::string operator()(const std::vector<std::int32_t>& value) const {
        return joined(value, [](std::int32_t item) { return std::to_string(item); });
    }
    std::string operator()(const std::vector<std::int64_t>& value) const {
        return joined(value, [](std::int64_t item) { return std::to_string(item); });
    }
    std::string operator()(const std::vector<double>& value) const { return joined(value, numberText); }
    std::string operator()(const EncodableList& value) const {
        return joined(value, [](const EncodableValue& item) { return toText(item); });
    }
    std::string operator()(const EncodableMap& value) const {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, item] : value) {
            if (!first) {
                text += ", ";
            }
            first = false;
            text += toText(key) + ": " + toText(item);
        }
        return text + "}";
    }
};

template <typename T>
int compareScalars(const T& a, const T& b) {
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

// The first differing pair decides; if one sequence is a prefix of the other, the shorter sorts
// first. [1, 2] against [1, 2, 3] finds no difference in the loop, then compares sizes 2 and 3 and
// gives -1.
template <typename Items, typename CompareItems>
int compareSequences(const Items& a, const Items& b, CompareItems compareItems) {
    auto left = a.begin();
    auto right = b.begin();
    for (; left != a.end() && right != b.end(); ++left, ++right) {
        if (const int order = compareItems(*left, *right); order != 0) {
            return order;
        }
    }
    return compareScalars(a.size(), b.size());
}

struct Comparison {
    template <typename T>
    int operator()(const T& a, const T& b) const {
        if constexpr (std::is_same_v<T, std::monostate>) {
            return 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
            return compareSequences(a, b, EncodableValue::compare);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
            // Entries are compared in key order, key before value, so the order of insertion has
            // no influence.
            return compareSequences(a, b, [](const auto& left, const auto& right) {
                const int order = EncodableValue::compare(left.first, right.first);
                return order != 0 ? order : EncodableValue::compare(left.second, right.second);
            });
        } else {
            return compareScalars(a, b);
        }
    }
};

}  // namespace

int EncodableValue::compare(const EncodableValue& a, const EncodableValue& b) {
    // Different kinds never compare equal: int32 5 sorts before int64 5. This check must also come
    // first because std::get below throws when b holds another kind than a.
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            return Comparison{}(left, std::get<T>(b));
        },
        static_cast<const EncodableVariant&>(a));
}

std::string toText(const EncodableValue& value) {
    return std::visit(TextForm{}, static_cast<const EncodableVariant&>(value));
}

}  // namespace platform_channel
