// The orientation rule that both imaging backends share: maker text and orientation, as the metadata reader
// gives them, to the turn that shows the photo upright.

#include <gtest/gtest.h>

#include "windows_plugin/process_image_file.hpp"

namespace pixmill {
namespace {

using imaging::BitmapTransform;
using imaging::PropVariant;

// The orientation alone chooses the turn, and the maker can only cancel it. A maker that is
// missing, empty or not narrow text cancels nothing, so orientation 6 still gives a quarter turn.
TEST(OrientationRule, TurnsEveryCameraButCanonAndNikonAndNeverMirrors) {
    struct Case {
        const char* name;
        PropVariant maker;  // empty: the query failed
        PropVariant orientation;
        // Empty when the photo is to be left as stored.
        std::optional<BitmapTransform> expected;
    };
    // The names are found in any case and at any place in the text, so "Xcanonx Imaging" counts as
    // Canon. The same letters held as raw bytes do not, because only narrow text is examined. On
    // the other side, only a 16-bit 3, 6 or 8 turns the photo: a 32-bit 6 and the text "6" are
    // both ignored. Values 2, 4, 5 and 7 involve mirroring and give no turn, even where a rotation
    // is part of them.
    const std::vector<Case> cases = {
        {"phone, 3", std::string("samsung"), std::uint16_t{3}, BitmapTransform::rotate180},
        {"phone, 6", std::string("Apple"), std::uint16_t{6}, BitmapTransform::rotate90},
        {"phone, 8", std::string("Google"), std::uint16_t{8}, BitmapTransform::rotate270},
        {"no maker, 8", {}, std::uint16_t{8}, BitmapTransform::rotate270},
        {"empty maker, 6", std::string(), std::uint16_t{6}, BitmapTransform::rotate90},
        {"Canon, 6", std::string("Canon"), std::uint16_t{6}, std::nullopt},
        {"Nikon in capitals, 8", std::string("NIKON CORPORATION"), std::uint16_t{8}, std::nullopt},
        {"canon inside the text", std::string("Xcanonx Imaging"), std::uint16_t{3}, std::nullopt},
        {"nikon at the end", std::string("made by nikon"), std::uint16_t{3}, std::nullopt},
        {"maker of 4 characters", std::string("Leic"), std::uint16_t{6}, BitmapTransform::rotate90},
        {"maker not narrow text", std::vector<std::uint8_t>{'C', 'a', 'n', 'o', 'n'}, std::uint16_t{6},
         BitmapTransform::rotate90},
        {"upright", std::string("Apple"), std::uint16_t{1}, std::nullopt},
        {"mirrored 2", std::string("Apple"), std::uint16_t{2}, std::nullopt},
        {"mirrored 4", std::string("Apple"), std::uint16_t{4}, std::nullopt},
        {"mirrored 5", std::string("Apple"), std::uint16_t{5}, std::nullopt},
        {"mirrored 7", std::string("Apple"), std::uint16_t{7}, std::nullopt},
        {"out of range", std::string("Apple"), std::uint16_t{9}, std::nullopt},
        {"zero", std::string("Apple"), std::uint16_t{0}, std::nullopt},
        {"no orientation", std::string("Apple"), {}, std::nullopt},
        {"orientation as a 32-bit value", std::string("Apple"), std::uint32_t{6}, std::nullopt},
        {"orientation as text", std::string("Apple"), std::string("6"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals covers both outcomes at once: whether there is a turn, and which
        // one.
        EXPECT_EQ(orientationTransform(c.maker, c.orientation), c.expected);
    }
}

}  // namespace
}  // namespace pixmill
