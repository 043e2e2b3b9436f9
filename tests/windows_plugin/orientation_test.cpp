/*
 * Checks how the EXIF orientation of a JPEG becomes a turn of the picture, first as the transform
 * chosen for a frame and then as pixels written by ProcessImageFile. Generated files cover the
 * combinations of maker, orientation and tag type, and a block that sits far into the file. The
 * SamplePhotos tests run stored photos through the whole pipeline and compare sizes with a JSON
 * file, and pixels between copies of one portrait.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"
#include "tests/windows_plugin/jpeg_test_files.hpp"
#include "windows_plugin/imaging/imaging_factory.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace pixmill {
namespace {

using imaging::BitmapTransform;
using quorvel::test::TempDir;
using quorvel::test::testDataDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// Goes through the same chain as a real file: factory, decoder, first frame, then the rule. The
// EXPECT checks do not stop the function, so a file that cannot be opened has to be ruled out by
// the caller.
std::optional<BitmapTransform> transformOf(const fs::path& path) {
    std::unique_ptr<imaging::IImagingFactory> factory;
    EXPECT_EQ(imaging::createImagingFactory(factory), hr::ok);
    std::shared_ptr<imaging::IBitmapDecoder> decoder;
    EXPECT_EQ(factory->createDecoderFromFilename(path, decoder), hr::ok);
    std::shared_ptr<imaging::IBitmapFrameDecode> frame;
    EXPECT_EQ(decoder->getFrame(0, frame), hr::ok);
    return orientationTransform(*frame);
}

// The EXIF block of a file as the libjpeg-turbo backend reads it, through the rule (the rule alone:
// tests/imaging_contract/pipeline_rules_test.cpp; turns of the pipeline:
// process_image_file_contract_test.cpp).
TEST(ExifOrientation, TheTagsOfTheFileGiveTheTurnOfTheRule) {
    struct Case {
        const char* name;
        std::optional<std::string> maker;
        std::optional<std::uint16_t> orientation;
        std::optional<BitmapTransform> expected;
        // The TIFF type of the orientation tag: 3 is SHORT, 4 is LONG. It comes last with a
        // default so that a single case has to name it.
        std::uint16_t orientationType = 3;
    };
    // Of the orientations 1 to 9, those that turn are 3 (180), 6 (90) and 8 (270). Mirrored ones
    // and values out of range give no transform, and neither does a maker containing Canon or
    // Nikon, whatever its capitals.
    const std::vector<Case> cases = {
        {"phone, 6", "Apple", 6, BitmapTransform::rotate90},
        {"phone, 3", "samsung", 3, BitmapTransform::rotate180},
        {"phone, 8", "Google", 8, BitmapTransform::rotate270},
        {"no maker, 8", std::nullopt, 8, BitmapTransform::rotate270},
        {"empty maker, 6", "", 6, BitmapTransform::rotate90},
        {"Canon, 6", "Canon", 6, std::nullopt},
        {"Nikon in capitals, 8", "NIKON CORPORATION", 8, std::nullopt},
        {"canon inside the text", "Xcanonx Imaging", 3, std::nullopt},
        {"short maker, 6", "Leic", 6, BitmapTransform::rotate90},
        {"upright", "Apple", 1, std::nullopt},
        {"mirrored 2", "Apple", 2, std::nullopt},
        {"mirrored 4", "Apple", 4, std::nullopt},
        {"mirrored 5", "Apple", 5, std::nullopt},
        {"mirrored 7", "Apple", 7, std::nullopt},
        {"out of range", "Apple", 9, std::nullopt},
        {"no orientation", "Apple", std::nullopt, std::nullopt},
        {"orientation stored as LONG", "Apple", 6, std::nullopt, 4},
    };
    TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so each file replaces the one before it and has to be read
        // before the next turn of the loop.
        const fs::path path = folder / "photo.jpg";
        writeFile(path, test::testJpeg(64, 48, test::exifSegment(c.maker, c.orientation, c.orientationType)));
        EXPECT_EQ(transformOf(path), c.expected);
    }
    writeFile(folder / "plain.jpg", test::testJpeg(64, 48));
    EXPECT_EQ(transformOf(folder / "plain.jpg"), std::nullopt);
}

TEST(OrientationPipeline, FindsTheTagBehindLargeSegments) {
    // The EXIF block after 180 KiB of other segments (colour profiles, say): past what is read of the
    // file's head at first, which then has to grow.
    std::string segments;
    for (int i = 0; i < 3; ++i) {
        const std::string payload(60000, static_cast<char>('a' + i));
        // The length field counts its own two bytes but not the marker: 60000 + 2 = 60002, written
        // high byte first as EA 62. A payload has to stay below 65534 bytes to fit these 16 bits.
        const std::size_t length = payload.size() + 2;
        segments += std::string{static_cast<char>(0xFF), static_cast<char>(0xE2),
                                static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
                    payload;
    }
    TempDir folder;
    writeFile(folder / "photo.jpg", test::testJpeg(800, 600, segments + test::exifSegment("Apple", 6)));
    ASSERT_EQ(ProcessImageFile(folder / "photo.jpg", folder / "out.jpg", 400, 90), hr::ok);
    const auto image = test::decodeJpegFile(folder / "out.jpg");
    ASSERT_TRUE(image.has_value());
    // The stored 800x600 becomes 600x800 when turned, and fitting it into 400 halves it to
    // 300x400. Without the turn it would be 400x300.
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 400);
    // A turn the other way would give the same size, so the corner of the marker is what tells the
    // direction.
    EXPECT_EQ(test::markerCorner(*image), test::Corner::topRight);
}

// The sample photos with the sizes that their expectations give for the plugin.
class SamplePhotos : public ::testing::Test {
  protected:
    static nlohmann::json expectations() {
        std::ifstream file(testDataDir() / "exif" / "expected.json");
        return nlohmann::json::parse(file);
    }

    static test::RgbImage output(const std::string& file, int maxDimension, const fs::path& folder) {
        // The box is part of the name (a.jpg gives a.jpg.400.jpg), so the outputs of one photo for
        // two boxes do not overwrite each other.
        const fs::path path = folder / (file + "." + std::to_string(maxDimension) + ".jpg");
        EXPECT_EQ(ProcessImageFile(testDataDir() / "exif" / file, path, maxDimension, 90), hr::ok);
        auto image = test::decodeJpegFile(path);
        EXPECT_TRUE(image.has_value());
        // An output that cannot be decoded is recorded as a failure above and returned as an empty
        // image, so the caller's size checks fail too instead of reading a missing value.
        return image.value_or(test::RgbImage{});
    }

    TempDir out;
};

TEST_F(SamplePhotos, HaveTheExpectedSizesInBothBoxes) {
    int checked = 0;
    const nlohmann::json all = expectations();
    for (const auto& entry : all["files"]) {
        // Read before the skip below, through a const object that cannot add keys: each entry
        // needs "expected" with "plugin" in it, if only as null, even for a photo that does not
        // decode.
        const auto& plugin = entry["expected"]["plugin"];
        if (entry["decodes"] != "ok" || plugin.is_null()) {
            continue;
        }
        const std::string file = entry["file"];
        SCOPED_TRACE(file);
        for (const auto& [box, key] : {std::pair{400, "thumb_400"}, std::pair{1920, "preview_1920"}}) {
            const test::RgbImage image = output(file, box, out.path());
            EXPECT_EQ(image.width, plugin[key][0].get<int>()) << key;
            EXPECT_EQ(image.height, plugin[key][1].get<int>()) << key;
        }
        ++checked;
    }
    // If every entry were skipped, the loop would pass without checking anything.
    EXPECT_GT(checked, 0);
}

TEST_F(SamplePhotos, PortraitsStoredInDifferentLayoutsComeOutAlike) {
    // The same portrait stored upside down (3), turned (6, 8) and transposed (5, a mirror, not undone).
    const test::RgbImage upsideDown = output("recurser_Portrait_3.jpg", 400, out.path());
    const test::RgbImage turnedRight = output("recurser_Portrait_6.jpg", 400, out.path());
    const test::RgbImage turnedLeft = output("recurser_Portrait_8.jpg", 400, out.path());
    const test::RgbImage transposed = output("recurser_Portrait_5.jpg", 400, out.path());
    // The widths are asserted before the pixels are compared: a portrait left lying on its side
    // would be 400 wide.
    ASSERT_EQ(upsideDown.width, 267);
    ASSERT_EQ(turnedRight.width, 267);
    ASSERT_EQ(turnedLeft.width, 267);
    EXPECT_LT(test::meanDifference(upsideDown, turnedRight), 6.0);
    EXPECT_LT(test::meanDifference(upsideDown, turnedLeft), 6.0);

    // Orientation 5 is kept as stored: transposing it gives the upright portrait.
    ASSERT_EQ(transposed.width, 400);
    ASSERT_EQ(transposed.height, 267);
    // Width and height change places: 400x267 becomes 267x400.
    test::RgbImage back{transposed.height, transposed.width,
                        std::vector<std::uint8_t>(transposed.rgb.size())};
    for (int y = 0; y < back.height; ++y) {
        for (int x = 0; x < back.width; ++x) {
            // Column and row are exchanged: the pixel at x = 10, y = 300 comes from x = 300, y =
            // 10 and goes to byte (300 * 267 + 10) * 3 = 240330.
            std::copy_n(transposed.at(y, x), 3,
                        &back.rgb[(static_cast<std::size_t>(y) * back.width + x) * 3]);
        }
    }
    EXPECT_LT(test::meanDifference(upsideDown, back), 6.0);

    // A wrong turn would not pass: the upside-down picture against itself turned half around differs.
    test::RgbImage halfTurn = upsideDown;
    for (int y = 0; y < halfTurn.height; ++y) {
        for (int x = 0; x < halfTurn.width; ++x) {
            // Reads from upsideDown and not from halfTurn, whose first rows are already
            // overwritten when the lower half needs them. Column 0 takes column 266 of the
            // mirrored row.
            std::copy_n(upsideDown.at(upsideDown.width - 1 - x, upsideDown.height - 1 - y), 3,
                        &halfTurn.rgb[(static_cast<std::size_t>(y) * halfTurn.width + x) * 3]);
        }
    }
    // Twice the limit used above, so the two outcomes lie clearly apart.
    EXPECT_GT(test::meanDifference(upsideDown, halfTurn), 12.0);
}

}  // namespace
}  // namespace pixmill
