/*
 * Runs the in-process resizer on generated and real photos, then decodes the JPEG it wrote to
 * check size, layout, Exif data and encoding. Pixels come from the given bytes, or from the source
 * file when there are none, and are shown upright by their Exif orientation. For certain Canon and
 * Nikon photos that turn is undone, a choice that depends on the file at the source path and not
 * on the bytes. Pictures with four distinct quadrants make a wrong turn or mirroring visible in
 * the layout. Failure is a false result with no output written.
 */
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/exif/exif_reader.hpp"
#include "src/core/util/json.hpp"
#include "tests/features/image_processing/support/jpeg_structure.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Keeps source and output in sibling folders below patient. The tests reuse these two paths, so
// each resize overwrites what the previous one left.
class PortableImageResizerRepositoryTest : public ::testing::Test {
  protected:
    // Writes the photo to disk and resizes it from the file (no bytes).
    bool resizeFile(const std::string& photo, int maxWidth, int maxHeight, int quality = 75) {
        // The photo is written anew on each call, which lets one test run through many cases.
        writeFile(source, photo);
        return resizer.resizeAndRotateToFile(output.string(), quality, std::nullopt, source.string(),
                                             maxWidth, maxHeight);
    }
    Pixels outputPixels() const { return decodeJpeg(readFile(output)); }
    std::vector<std::string> filesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted before they can be
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The thumb folder is deliberately not created here: the failure tests check that the resizer
    // has not made it either.
    PortableImageResizerRepositoryTest() { fs::create_directories(dir / "patient"); }

    // Must stay the first member, since source and output are built from it.
    TempDir dir;
    fs::path source = dir / "patient" / "medias" / "photo.jpg";
    fs::path output = dir / "patient" / "thumb" / "photo_thumb.jpg";
    PortableImageResizerRepository resizer;
};

// The scale is the smallest of maxWidth / width, maxHeight / height and 1. For 4000 x 3000 into
// 400 x 100 that is 100 / 3000, so the width becomes 133.3 and rounds to 133. For 20 x 5 into 10 x
// 10 it is 0.5, and the height of 2.5 rounds up to 3.
TEST_F(PortableImageResizerRepositoryTest, fitsThePhotoIntoTheBoxWithoutEverEnlargingIt) {
    struct Case {
        int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
    };
    const std::vector<Case> cases{
        {4000, 3000, 400, 400, 400, 300},
        {4000, 3000, 1920, 1920, 1920, 1440},
        {3000, 4000, 400, 400, 300, 400},
        {3000, 4000, 1920, 1920, 1440, 1920},
        {300, 200, 400, 400, 300, 200},
        {300, 200, 1920, 1920, 300, 200},
        {400, 300, 400, 400, 400, 300},
        {4000, 3000, 400, 100, 133, 100},
        {20, 5, 10, 10, 10, 3},
        // So elongated that the short side would scale below one pixel: it keeps one.
        {8000, 8, 400, 400, 400, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + " into " +
                     std::to_string(test.maxWidth) + "x" + std::to_string(test.maxHeight));
        ASSERT_TRUE(
            resizeFile(encodeJpeg(quadrantPicture(test.width, test.height)), test.maxWidth, test.maxHeight));
        const Pixels pixels = outputPixels();
        EXPECT_EQ(pixels.width, test.expectedWidth);
        EXPECT_EQ(pixels.height, test.expectedHeight);
        // Outputs of one or three rows are too flat to tell the quadrants apart, so only their
        // size is checked.
        if (pixels.height > 4) {
            EXPECT_EQ(layoutOf(pixels), storedLayout);
        }
    }
}

// Canon with orientation 3 or 8 and Nikon with 6 end in the stored layout, while the mirrored
// orientation 5 stays upright even for Canon. Apple shows the ordinary case. The longer name
// "NIKON CORPORATION" must be recognised as well as a short one.
TEST_F(PortableImageResizerRepositoryTest, showsPhotosUprightButTurnsCanonAndNikonBackToTheirStoredLayout) {
    struct Case {
        std::optional<std::string> make;
        int orientation;
        int expectedWidth, expectedHeight;
        QuadrantLayout expectedLayout;
    };
    // Stored as 4032 x 3024, as phones and cameras write them.
    const std::vector<Case> cases{
        {"Apple", 6, 300, 400, uprightLayout(6)}, {"NIKON CORPORATION", 6, 400, 300, storedLayout},
        {"Canon", 3, 400, 300, storedLayout},     {"Canon", 8, 400, 300, storedLayout},
        {"Canon", 5, 300, 400, uprightLayout(5)}, {"Nikon", 1, 400, 300, storedLayout},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.make.value_or("(no maker)") + " " + std::to_string(test.orientation));
        ASSERT_TRUE(resizeFile(testPhoto(4032, 3024, {.make = test.make, .orientation = test.orientation}),
                               400, 400));
        const Pixels pixels = outputPixels();
        // 4032 x 3024 shrinks to 400 x 300. A quarter turn that is kept swaps this to 300 x 400,
        // so the size alone already reveals some wrong turns.
        EXPECT_EQ(pixels.width, test.expectedWidth);
        EXPECT_EQ(pixels.height, test.expectedHeight);
        EXPECT_EQ(layoutOf(pixels), test.expectedLayout);
    }
}

TEST_F(PortableImageResizerRepositoryTest, showsEveryOrientationUprightWhenNoMakerIsGiven) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(resizeFile(testPhoto(640, 480, {.orientation = orientation}), 400, 400));
        const Pixels pixels = outputPixels();
        // Orientations 5 to 8 include a quarter turn, which swaps the sides: 640 x 480 becomes 300
        // x 400 instead of 400 x 300.
        EXPECT_EQ(pixels.width, orientation >= 5 ? 300 : 400);
        EXPECT_EQ(pixels.height, orientation >= 5 ? 400 : 300);
        EXPECT_EQ(layoutOf(pixels), uprightLayout(orientation));
    }
}

TEST_F(PortableImageResizerRepositoryTest, readsTheTurnFromTheFileAndThePixelsFromTheBytes) {
    // Both calls below get these same bytes, so a different layout can only come from what lies at
    // the source path.
    const std::string canonSideways = testPhoto(640, 480, {.make = "Canon", .orientation = 6});
    // The file says Canon: the decoder's quarter turn is undone.
    writeFile(source, canonSideways);
    ASSERT_TRUE(resizer.resizeAndRotateToFile(output.string(), 75, canonSideways, source.string(), 400, 400));
    EXPECT_EQ(layoutOf(outputPixels()), storedLayout);
    // No file at the source path: no turn beyond the decoder's, and the bytes are still used.
    const fs::path missing = dir / "elsewhere" / "photo.jpg";
    ASSERT_TRUE(
        resizer.resizeAndRotateToFile(output.string(), 75, canonSideways, missing.string(), 400, 400));
    const Pixels pixels = outputPixels();
    // The bytes name Canon too, yet the picture stays upright at 300 x 400: their maker tag alone
    // does not undo the turn.
    EXPECT_EQ(pixels.width, 300);
    EXPECT_EQ(layoutOf(pixels), uprightLayout(6));
}

TEST_F(PortableImageResizerRepositoryTest, writesTheExifDataWithoutOrientationOrThumbnailAtTheGivenQuality) {
    ASSERT_TRUE(resizeFile(testPhoto(640, 480,
                                     {.make = "Canon",
                                      .orientation = 6,
                                      .dateTimeOriginal = "2023:05:17 14:22:31",
                                      .withThumbnail = true}),
                           400, 400, 75));
    const ExifTags tags = ExifReader::readFromFile(output);
    // The pixels are already turned, so an orientation tag left in the output would make viewers
    // turn them a second time.
    EXPECT_EQ(tags.count("Image Orientation"), 0u);
    EXPECT_EQ(tags.at("Image Make").printable, "Canon");
    EXPECT_EQ(tags.at("Image Model").printable, "Test Camera");
    EXPECT_EQ(tags.at("EXIF DateTimeOriginal").printable, "2023:05:17 14:22:31");
    for (const auto& [key, tag] : tags) {
        EXPECT_FALSE(key.starts_with("Thumbnail ")) << key;
    }
    const JpegStructure structure = readJpegStructure(readFile(output));
    // One APP1 segment means the Exif data was written once. Marker 0xC0 is a baseline frame, and
    // a sampling factor of 0x11 for all three components means colour is stored at full
    // resolution.
    EXPECT_EQ(structure.app1Segments, 1);
    EXPECT_EQ(structure.frameMarkers, std::vector<unsigned>{0xC0});
    EXPECT_EQ(structure.samplingFactors, (std::vector<unsigned>{0x11, 0x11, 0x11}));
    ASSERT_FALSE(structure.quantisationTables.empty());
    // A JPEG does not record its quality setting, so it is recognised by the quantisation table
    // that the setting produces.
    EXPECT_EQ(structure.quantisationTables[0], standardTable(0, 75));

    // The photo already fits this box and keeps its size, but it must still be encoded again at
    // the new quality.
    ASSERT_TRUE(resizeFile(testPhoto(640, 480), 1920, 1920, 90));
    EXPECT_EQ(readJpegStructure(readFile(output)).quantisationTables[0], standardTable(0, 90));
}

// Mean difference per channel between the output and the stored pixels it should come from.
double meanDifference(const Pixels& output, const Pixels& stored, bool uprightFromOrientation6) {
    double total = 0;
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            // Picks the stored pixel at the same relative position, without averaging. Integer
            // division rounds down, so the index stays below the stored size: with 4000 stored and
            // 400 shown, x = 399 gives 3990.
            int storedX = x * stored.width / output.width;
            int storedY = y * stored.height / output.height;
            if (uprightFromOrientation6) {  // shown (u, v) is stored (v, H - 1 - u)
                // In a turned output the width runs along the stored height, so the two sizes swap
                // roles. For 640 x 480 stored and 300 x 400 shown, output pixel (0, 0) comes from
                // stored (0, 479), the bottom left corner.
                const int shownX = x * stored.height / output.width;
                const int shownY = y * stored.width / output.height;
                storedX = shownY;
                storedY = stored.height - 1 - shownX;
            }
            const Rgb expected = stored.at(storedX, storedY);
            const Rgb actual = output.at(x, y);
            total += std::abs(expected.red - actual.red) + std::abs(expected.green - actual.green) +
                     std::abs(expected.blue - actual.blue);
        }
    }
    // Three channels per pixel were summed. The leading 3.0 makes the whole product floating
    // point, so it cannot overflow an int.
    return total / (3.0 * output.width * output.height);
}

TEST_F(PortableImageResizerRepositoryTest, givesTheExpectedSizesAndLayoutsForTheRealSamples) {
    const fs::path exifDir = testDataDir() / "exif";
    const Json expected = Json::parse(readFile(exifDir / "expected.json"));
    for (const Json& file : expected.at("files")) {
        const std::string name = file.at("file").get<std::string>();
        SCOPED_TRACE(name);
        const fs::path photo = exifDir / name;
        // Each entry holds the expected sizes as pairs, width first and then height.
        const Json& inProcess = file.at("expected").at("inprocess");
        const std::string bytes = readFile(photo);
        // The thumbnail is made from bytes and the preview below from the file alone, so each
        // sample goes through both kinds of input.
        ASSERT_TRUE(resizer.resizeAndRotateToFile(output.string(), 75, bytes, photo.string(), 400, 400));
        EXPECT_EQ(outputPixels().width, inProcess.at("thumb_400")[0].get<int>());
        EXPECT_EQ(outputPixels().height, inProcess.at("thumb_400")[1].get<int>());
        EXPECT_EQ(ExifReader::readFromFile(output).count("Image Orientation"), 0u);

        const fs::path preview = dir / "preview" / "photo_preview.jpg";
        ASSERT_TRUE(
            resizer.resizeAndRotateToFile(preview.string(), 90, std::nullopt, photo.string(), 1920, 1920));
        const Pixels previewPixels = decodeJpeg(readFile(preview));
        EXPECT_EQ(previewPixels.width, inProcess.at("preview_1920")[0].get<int>());
        EXPECT_EQ(previewPixels.height, inProcess.at("preview_1920")[1].get<int>());
    }
    // The Canon photo (orientation 6) keeps its stored layout; the Samsung one (orientation 6) is upright.
    // Requantising a noisy photo costs a few levels on average; the other layout costs several times more.
    for (const auto& [name, upright] :
         {std::pair{"exifsamples_canon_hdr_NO.jpg", false}, std::pair{"mei_Samsung_GT-I9000.jpg", true}}) {
        SCOPED_TRACE(name);
        const fs::path photo = exifDir / name;
        ASSERT_TRUE(
            resizer.resizeAndRotateToFile(output.string(), 90, std::nullopt, photo.string(), 400, 400));
        const Pixels stored = decodeJpeg(readFile(photo));
        EXPECT_LT(meanDifference(outputPixels(), stored, upright), 12.0);
        // The opposite layout must score clearly worse. Without this check, a picture too uniform
        // to show a turn would pass the limit above.
        EXPECT_GT(meanDifference(outputPixels(), stored, !upright), 30.0);
    }
}

TEST_F(PortableImageResizerRepositoryTest, failsSilentlyAndWritesNothing) {
    // Bytes that are no image, with and without a file at the source path.
    EXPECT_FALSE(resizer.resizeAndRotateToFile(output.string(), 75, std::string_view("not an image"),
                                               source.string(), 400, 400));
    writeFile(source, "not an image either");
    EXPECT_FALSE(resizeFile("not an image either", 400, 400));
    // The output folder must be made only once the photo has been decoded, otherwise a bad photo
    // would leave an empty folder.
    EXPECT_FALSE(fs::exists(output.parent_path()));
    // No bytes and no file.
    EXPECT_FALSE(resizer.resizeAndRotateToFile(output.string(), 75, std::nullopt,
                                               (dir / "missing.jpg").string(), 400, 400));
    // An empty box.
    EXPECT_FALSE(resizeFile(testPhoto(64, 48), 0, 400));
    EXPECT_FALSE(fs::exists(output));
    // The output folder cannot be made: a file holds its name.
    writeFile(dir / "blocked", "file");
    // The source still holds the valid 64 x 48 photo from the step before, so only the blocked
    // folder can make this call fail.
    EXPECT_FALSE(resizer.resizeAndRotateToFile((dir / "blocked" / "thumb.jpg").string(), 75, std::nullopt,
                                               source.string(), 400, 400));
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. The resizer must
// turn such a source down instead of hanging its thread.
TEST_F(PortableImageResizerRepositoryTest, failsWithoutWaitingForAWriterWhenThePhotoIsAFifo) {
    makeFifo(source);
    // Starts as true so that the later check passes only if the resizer really returned false.
    bool written = true;
    EXPECT_TRUE(returnsWithoutWaitingOn({source}, [&] {
        written = resizer.resizeAndRotateToFile(output.string(), 75, std::nullopt, source.string(), 400, 400);
    }));
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(output.parent_path()));
}

TEST_F(PortableImageResizerRepositoryTest, replacesAnExistingOutputWithoutLeavingTemporaryFiles) {
    // The old content cannot be decoded, so reading a width of 400 afterwards proves that the file
    // was replaced.
    writeFile(output, "an old, broken thumbnail");
    ASSERT_TRUE(resizeFile(testPhoto(640, 480), 400, 400));
    EXPECT_EQ(outputPixels().width, 400);
    EXPECT_EQ(filesIn(output.parent_path()), std::vector<std::string>{"photo_thumb.jpg"});
}

TEST_F(PortableImageResizerRepositoryTest, resizesOnSeveralThreadsAtOnce) {
    struct Job {
        fs::path source;
        fs::path output;
        int width;
        int height;
        int orientation;
    };
    std::vector<Job> jobs;
    for (int index = 0; index < 8; ++index) {
        const int width = 400 + 160 * index;
        const int height = 300 + 40 * index;
        // The eight jobs grow from 400 x 300 to 1520 x 580 and use orientations 1 to 8, one each.
        Job job{dir / ("source" + std::to_string(index) + ".jpg"),
                dir / "out" / (std::to_string(index) + ".jpg"), width, height, 1 + index};
        writeFile(job.source, testPhoto(width, height, {.orientation = job.orientation}));
        jobs.push_back(job);
    }
    std::vector<std::thread> threads;
    // Distinct elements of a vector<int> may be written from different threads without a lock,
    // which would not hold for the packed vector<bool>.
    std::vector<int> results(jobs.size(), 0);
    for (std::size_t thread = 0; thread < 4; ++thread) {
        // The loop variable changes while the threads run, so it is captured by value. The vectors
        // are captured by reference and outlive the joins below.
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 3; ++round) {
                // Thread 1 takes jobs 1 and 5, thread 2 takes 2 and 6, and so on. No two threads
                // share an output file or a result slot.
                for (std::size_t index = thread; index < jobs.size(); index += 4) {
                    // Each call has a resizer of its own, so any interference would have to come
                    // from state shared beneath the objects.
                    PortableImageResizerRepository own;
                    results[index] += own.resizeAndRotateToFile(jobs[index].output.string(), 75, std::nullopt,
                                                                jobs[index].source.string(), 200, 200)
                                          ? 1
                                          : 0;
                }
            }
        });
    }
    // Results and outputs may be read only after all threads have finished.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        SCOPED_TRACE(index);
        // One success for each of the three rounds.
        EXPECT_EQ(results[index], 3);
        const Pixels pixels = decodeJpeg(readFile(jobs[index].output));
        const bool sideways = jobs[index].orientation >= 5;
        const double longest = std::max(jobs[index].width, jobs[index].height);
        EXPECT_EQ(std::max(pixels.width, pixels.height), 200);
        // The stored width is the longer side in every job, so it sets the scale, and a sideways
        // picture shows the stored height as its width. Job 5 is 1200 x 500 with orientation 6:
        // 500 * 200 / 1200 is 83.3, so the output is 83 wide and 200 high.
        EXPECT_EQ(pixels.width, static_cast<int>(std::lround(
                                    (sideways ? jobs[index].height : jobs[index].width) * 200.0 / longest)));
        EXPECT_EQ(layoutOf(pixels), uprightLayout(jobs[index].orientation));
    }
}

}  // namespace
}  // namespace quorvel
