/*
 * Checks the turn that the helper reports for a photo, through both of its overloads: one takes a
 * path, the other a set of tags. Generated photos, sample files and unreadable paths go through
 * the first, while the last test builds tags by hand to pin down which key wins when several are
 * present. In the generated and hand-made cases a turn other than 0 needs two things at once: a
 * maker containing canon or nikon, and orientation 3, 6 or 8.
 */
#include "src/features/image_processing/data/utils/image_processing_exif_helper.hpp"

#include <gtest/gtest.h>

#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using namespace test;

struct RotationCase {
    // nullopt leaves the Make tag out of the photo, which differs from writing an empty one.
    std::optional<std::string> make;
    int orientation;
    // Completes the turn that the EXIF orientation asks for to a full circle: orientation 6 is
    // shown by turning 90 clockwise, and 90 + 270 = 360. The mirrored orientation 2 expects 0.
    int degrees;
};

TEST(ImageProcessingExifHelperTest, turnsCanonAndNikonPhotosBackToTheirStoredLayout) {
    const std::vector<RotationCase> cases{
        {"Canon", 1, 0},
        {"Canon", 3, 180},
        {"Canon", 6, 270},
        {"Canon", 8, 90},
        {"Canon", 2, 0},
        {"NIKON CORPORATION", 1, 0},
        {"NIKON CORPORATION", 3, 180},
        {"NIKON CORPORATION", 6, 270},
        {"NIKON CORPORATION", 8, 90},
        {"NIKON CORPORATION", 2, 0},
        {"Apple", 1, 0},
        {"Apple", 3, 0},
        {"Apple", 6, 0},
        {"Apple", 8, 0},
        {"Apple", 2, 0},
        {std::nullopt, 1, 0},
        {std::nullopt, 3, 0},
        {std::nullopt, 6, 0},
        {std::nullopt, 8, 0},
        {std::nullopt, 2, 0},
    };
    TempDir dir;
    const ImageProcessingExifHelper helper;
    for (const RotationCase& test : cases) {
        SCOPED_TRACE(test.make.value_or("(no maker)") + " " + std::to_string(test.orientation));
        // Each case overwrites the same file, so an answer remembered by path would fail as soon
        // as the expected degrees change.
        const auto path = dir / "photo.jpg";
        writeFile(path, testPhoto(32, 16, {.make = test.make, .orientation = test.orientation}));
        EXPECT_EQ(helper.getRotationToApply(path), test.degrees);
    }
}

TEST(ImageProcessingExifHelperTest, readsTheRealSamples) {
    const ImageProcessingExifHelper helper;
    const auto exif = testDataDir() / "exif";
    EXPECT_EQ(helper.getRotationToApply(exif / "exifsamples_canon_hdr_NO.jpg"), 270);
    EXPECT_EQ(helper.getRotationToApply(exif / "exifsamples_Nikon_D70.jpg"), 0);
    EXPECT_EQ(helper.getRotationToApply(exif / "mei_Samsung_GT-I9000.jpg"), 0);
    EXPECT_EQ(helper.getRotationToApply(exif / "recurser_Portrait_6.jpg"), 0);
    EXPECT_EQ(helper.getRotationToApply(exif / "mei_Casio_QV-7000SX.jpg"), 0);
}

TEST(ImageProcessingExifHelperTest, errorsAndUnreadableFilesGiveZero) {
    TempDir dir;
    const ImageProcessingExifHelper helper;
    EXPECT_EQ(helper.getRotationToApply(dir / "missing.jpg"), 0);
    // A directory exists but cannot be read as a photo, unlike the missing file above.
    EXPECT_EQ(helper.getRotationToApply(dir.path()), 0);
    writeFile(dir / "text.jpg", "not a photo");
    EXPECT_EQ(helper.getRotationToApply(dir / "text.jpg"), 0);
}

ExifTag text(std::string printable) {
    return {std::move(printable), {}};
}
ExifTag number(std::vector<std::int64_t> values) {
    // Braced initialisers run left to right, so the printable text is taken from values before the
    // move empties it. An empty list gives empty text and no values.
    return {values.empty() ? "" : std::to_string(values.front()), std::move(values)};
}

TEST(ImageProcessingExifHelperTest, followsTheKeyOrderAndTheMakerRuleOnTags) {
    struct Case {
        std::string name;
        ExifTags tags;
        int degrees;
    };
    // An earlier key settles the matter even when its value is of no use: an empty Image Make
    // gives 0 although Make says Canon, and Image Orientation 1 gives 0 although Orientation says
    // 6.
    const std::vector<Case> cases{
        {"maker under Make", {{"Make", text("Canon")}, {"Image Orientation", number({6})}}, 270},
        {"Image Make before Make",
         {{"Image Make", text("Apple")}, {"Make", text("Canon")}, {"Image Orientation", number({6})}},
         0},
        {"empty Image Make hides Make",
         {{"Image Make", text("")}, {"Make", text("Canon")}, {"Image Orientation", number({6})}},
         0},
        {"maker trimmed and lowercased",
         {{"Image Make", text("  CANON INC.  ")}, {"Image Orientation", number({8})}},
         90},
        {"maker contains nikon",
         {{"Image Make", text("Nikon Imaging Corp")}, {"Image Orientation", number({3})}},
         180},
        {"short maker text still matches",
         {{"Image Make", text("nikon")}, {"Orientation", number({6})}},
         270},
        {"IFD0 Orientation", {{"Image Make", text("Canon")}, {"IFD0 Orientation", number({8})}}, 90},
        {"IFD1 Orientation last", {{"Image Make", text("Canon")}, {"IFD1 Orientation", number({3})}}, 180},
        {"Image Orientation first",
         {{"Image Make", text("Canon")}, {"Image Orientation", number({1})}, {"Orientation", number({6})}},
         0},
        {"thumbnail orientation ignored",
         {{"Image Make", text("Canon")}, {"Thumbnail Orientation", number({6})}},
         0},
        {"no orientation values", {{"Image Make", text("Canon")}, {"Image Orientation", number({})}}, 0},
        {"orientation 0", {{"Image Make", text("Canon")}, {"Image Orientation", number({0})}}, 0},
        {"first value counts", {{"Image Make", text("Canon")}, {"Image Orientation", number({3, 6})}}, 180},
        {"odd orientation", {{"Image Make", text("Canon")}, {"Image Orientation", number({9})}}, 0},
        {"no maker", {{"Image Orientation", number({6})}}, 0},
        {"no tags", {}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ImageProcessingExifHelper::getRotationToApply(test.tags), test.degrees);
    }
}

}  // namespace
}  // namespace quorvel
