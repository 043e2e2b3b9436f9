/*
 * Parses versions into digit strings and orders them without converting to integers, so no number
 * can overflow. Parsing strips leading zeros, and the comparison relies on that.
 */
#include "src/core/platform/release_version.hpp"

#include <algorithm>

namespace quorvel {
namespace {

// The digits without their leading zeros; none when the text is not only digits (or, unless allowEmpty, is
// empty).
std::optional<std::string> canonicalNumber(std::string_view digits, bool allowEmpty) {
    if (digits.empty() && !allowEmpty) {
        return std::nullopt;
    }
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // "007" becomes "7", while "0" and "000" become the empty text, the same form that a missing
    // number takes in the comparison.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(digits.substr(first));
}

// Without leading zeros a longer number is the larger one: "10" beats "9" by its length. At equal
// length the text order is the numeric order.
std::strong_ordering compareNumbers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<ReleaseVersion> ReleaseVersion::parse(std::string_view text) {
    ReleaseVersion version;
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        // An empty build is allowed, so "1.4.0+" parses; a second "+" is not a digit and fails the
        // whole text.
        const auto build = canonicalNumber(text.substr(plus + 1), true);
        if (!build) {
            return std::nullopt;
        }
        version._build = *build;
        text = text.substr(0, plus);
    }
    while (true) {
        const std::size_t dot = text.find('.');
        // Without a dot this takes all the remaining text. Empty parts are refused, so "", "1."
        // and "1..2" are not versions.
        const auto number = canonicalNumber(text.substr(0, dot), false);
        if (!number) {
            return std::nullopt;
        }
        version._numbers.push_back(*number);
        if (dot == std::string_view::npos) {
            return version;
        }
        text = text.substr(dot + 1);
    }
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
    const std::size_t count = std::max(_numbers.size(), other._numbers.size());
    static const std::string zero;
    for (std::size_t i = 0; i < count; ++i) {
        // The shorter version is filled up with zeros: 1.2 against 1.2.0 compares "" with "" in
        // third place and stays equal.
        const std::string& a = i < _numbers.size() ? _numbers[i] : zero;
        const std::string& b = i < other._numbers.size() ? other._numbers[i] : zero;
        if (const auto order = compareNumbers(a, b); order != 0) {
            return order;
        }
    }
    return compareNumbers(_build, other._build);
}

}  // namespace quorvel
