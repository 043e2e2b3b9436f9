/*
 * Two lookups on EXIF values: a maker match by substring search, and a mapping from orientation to
 * clockwise degrees.
 */
#include "imaging_basics/orientation_rule.hpp"

#include <algorithm>

namespace imaging_basics {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view lowerCaseWord) {
    // Only the text's letters are lowered, and only A to Z, so the word must come in lower case:
    // 'N' in the text matches 'n', but a word "Nikon" would never be found.
    const auto found =
        std::search(text.begin(), text.end(), lowerCaseWord.begin(), lowerCaseWord.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    return found != text.end();
}

}  // namespace

bool isCanonOrNikon(std::string_view maker) noexcept {
    return containsIgnoringCase(maker, "canon") || containsIgnoringCase(maker, "nikon");
}

int uprightTurnDegrees(std::int64_t orientation) noexcept {
    switch (orientation) {
        case 3:
            return 180;
        case 6:
            return 90;
        case 8:
            return 270;
        default:
            return 0;
    }
}

}  // namespace imaging_basics
