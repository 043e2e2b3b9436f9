// The pipeline's rules that every imaging backend shares: the turn from the maker text and orientation as
// the metadata reader gives them, the scaled size and its interpolation, the output folder of a path.

#include <gtest/gtest.h>

#include "windows_plugin/process_image_file.hpp"

namespace pixmill {
namespace {

using imaging::BitmapTransform;
using imaging::InterpolationMode;
using imaging::PropVariant;

// Follows the two inputs separately: maker cases vary the text with an orientation that would turn
// the photo, and orientation cases keep "Apple", which never cancels a turn. A failing case thus
// points to one of the two.
TEST(OrientationRule, TurnsEveryCameraButCanonAndNikonAndNeverMirrors) {
    struct Case {
        const char* name;
        PropVariant maker;  // empty: the query failed
        PropVariant orientation;
        std::optional<BitmapTransform> expected;
    };
    // Orientation 3 is a half turn, 6 a quarter turn clockwise and 8 three quarters. "Leic" is
    // shorter than both names, so it checks that a search for them copes with a text that cannot
    // hold either.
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
        EXPECT_EQ(orientationTransform(c.maker, c.orientation), c.expected);
    }
}

// One picture size and the limit for its longest side; expected is empty when the picture must not
// be scaled.
struct SizeCase {
    std::uint32_t width, height;
    std::int32_t maxDimension;
    std::optional<ScaledSize> expected;
};

// The longest side becomes the limit and the other follows in proportion: 6000 by 4000 in 400
// gives 4000 * 400 / 6000 = 266.67, so 267. The mode is linear when twice the new longest side is
// still less than the old one, and cubic otherwise: 800 against 801 is linear, 800 against 800
// cubic.
TEST(ScaledSize, FitsTheLongestSideRoundingHalvesAwayFromZero) {
    // The edges covered are a short side that would round to zero and is held at one pixel, a
    // limit equal to or above the longest side, and a limit of 0, which turns scaling off. The
    // largest 32-bit limit must also give no scaling, although twice its value does not fit in 32
    // signed bits. In the 1 by 5000 case the mode must come from the height: judged by the width,
    // it would be cubic.
    const std::vector<SizeCase> cases = {
        {6000, 4000, 400, ScaledSize{400, 267, InterpolationMode::linear}},     // 266.67
        {6000, 4000, 1920, ScaledSize{1920, 1280, InterpolationMode::linear}},  // 3840 < 6000
        {3000, 2000, 1920, ScaledSize{1920, 1280, InterpolationMode::cubic}},   // 3840 is not less than 3000
        {800, 600, 400, ScaledSize{400, 300, InterpolationMode::cubic}},        // exactly half: cubic
        {801, 600, 400, ScaledSize{400, 300, InterpolationMode::linear}},
        {3024, 4032, 400, ScaledSize{300, 400, InterpolationMode::linear}},
        {4, 3, 2, ScaledSize{2, 2, InterpolationMode::cubic}},          // 1.5 rounds up
        {1, 5000, 400, ScaledSize{1, 400, InterpolationMode::linear}},  // 0.08 keeps one pixel
        {5000, 1, 400, ScaledSize{400, 1, InterpolationMode::linear}},
        {400, 300, 400, std::nullopt},  // never enlarged, not even touched
        {300, 200, 1920, std::nullopt},
        {4000, 3000, 0, std::nullopt},
        {70000, 10, 2147483647, std::nullopt},
    };
    for (const auto& c : cases) {
        // These cases carry no name, so the trace is built from their numbers.
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.maxDimension));
        const auto scaled = scaledSize(c.width, c.height, c.maxDimension);
        // Must stop the test on a mismatch, because the checks below read the expected value
        // whenever a scaled size was returned.
        ASSERT_EQ(scaled.has_value(), c.expected.has_value());
        if (scaled) {
            EXPECT_EQ(scaled->width, c.expected->width);
            EXPECT_EQ(scaled->height, c.expected->height);
            EXPECT_EQ(scaled->mode, c.expected->mode);
        }
    }
}

// The separator itself is left out of the folder. Both kinds count on every system, and whichever
// comes last decides, as the mixed path shows.
TEST(OutputFolder, IsThePathUpToTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(outputFolderOf("/a/b/c.jpg"), "/a/b");
    EXPECT_EQ(outputFolderOf("C:\\Photos\\thumb\\x.jpg"), "C:\\Photos\\thumb");
    EXPECT_EQ(outputFolderOf("C:\\Photos/thumb\\x.jpg"), "C:\\Photos/thumb");
    // A bare file name has no separator, and "/x.jpg" has nothing in front of its only one. Both
    // give an empty folder, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(outputFolderOf("x.jpg"), "");
    EXPECT_EQ(outputFolderOf("/x.jpg"), "");
}

}  // namespace
}  // namespace pixmill
