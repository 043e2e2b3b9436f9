// The pipeline over the imaging factory of the build: what every backend must give (libjpeg-turbo here,
// the Windows Imaging Component in the Windows build, run under Wine). Photos are written and read through
// the same factory; sizes, turns, failure codes and files are the contract.

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/imaging_contract/wine_gaps.hpp"
#if !defined(_WIN32)
#include "tests/support/fifo.hpp"
#endif
#include "tests/support/imaging_fixtures.hpp"
#include "windows_plugin/platform/files.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace pixmill {
namespace {

using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// Names in a folder other than the given ones (temporary files left behind, for instance).
std::vector<std::string> strayFiles(const fs::path& folder, const std::vector<std::string>& expected) {
    // Only the direct entries of the folder are looked at, and an expected name that is absent is
    // not reported. A folder that does not exist makes directory_iterator throw, which fails the
    // test.
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            stray.push_back(name);
        }
    }
    return stray;
}

// Test pictures of the sizes that matter, written when a test first needs them (through the backend's own
// encoder, which takes its time under Wine) and kept for the whole suite.
class ProcessImageFileContract : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so pictures to be shared have to hang
    // on a static member, made before the first test of the suite and deleted after the last.
    static void SetUpTestSuite() { photos = new TempDir(); }
    static void TearDownTestSuite() {
        delete photos;
        photos = nullptr;
    }
    static fs::path photo(int width, int height) {
        // The size is the cache key: 400 by 300 is kept as "400x300.jpg" and written once. Tests
        // share these files, so they must only read them; a test that needs a special picture
        // writes it into its own folder.
        const fs::path path =
            photos->path() / (std::to_string(width) + "x" + std::to_string(height) + ".jpg");
        if (!fs::exists(path)) {
            test::writeTestJpeg(path, width, height);
        }
        return path;
    }

    static inline TempDir* photos = nullptr;
    // A new folder for each test, so listings and leftovers of one test cannot disturb another.
    TempDir out;
};

TEST_F(ProcessImageFileContract, FitsPhotosIntoTheBoxRoundingHalvesAwayFromZero) {
    struct Case {
        int width, height, maxDimension;
        std::uint32_t expectedWidth, expectedHeight;
    };
    // The longer side is brought to the box and the other follows: 4000 * 400 / 6000 = 266.67
    // gives 267. A photo that fits already keeps its size, as 400 x 300 does in 1920. For 1 x 5000
    // the short side would be 0.08 and is held at 1, since a picture needs at least one pixel each
    // way.
    const std::vector<Case> cases = {
        {6000, 4000, 400, 400, 267}, {6000, 4000, 1920, 1920, 1280}, {3000, 2000, 1920, 1920, 1280},
        {400, 300, 400, 400, 300},   {400, 300, 1920, 400, 300},     {1, 5000, 400, 1, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.maxDimension));
        const fs::path output = out / "output.jpg";
        // Each case writes over the output of the one before, so a stale file would show as a
        // wrong size.
        ASSERT_EQ(ProcessImageFile(photo(c.width, c.height), output, c.maxDimension, 80), hr::ok);
        EXPECT_EQ(test::imageSize(output), std::pair(c.expectedWidth, c.expectedHeight));
    }
}

TEST_F(ProcessImageFileContract, TheResultIsTheSourcePicture) {
    // The marker stays top-left and the colours where they were: no turn, no mirror, no channel swap.
    const fs::path output = out / "output.jpg";
    ASSERT_EQ(ProcessImageFile(photo(3000, 2000), output, 400, 90), hr::ok);
    const auto image = test::decodeImage(output);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(test::markerCorner(*image), test::Corner::topLeft);
    // The samples lie three pixels inside the edge, at the middle of the side. High red together
    // with low blue on the right rules out swapped channels, and bounds are used instead of exact
    // values because JPEG is lossy.
    const std::uint8_t* right = image->at(image->width - 3, image->height / 2);  // red grows to the right
    EXPECT_GT(right[0], 200);
    EXPECT_LT(right[2], 100);
    const std::uint8_t* bottom = image->at(image->width / 2, image->height - 3);  // green grows downwards
    EXPECT_GT(bottom[1], 200);
}

TEST_F(ProcessImageFileContract, TurnsByTheOrientationTagButNotForCanonAndNikon) {
    // The probe for the gap is only run under Wine, since the macro tests runsUnderWine first.
    // Skipping leaves the test body at once, so these lines have to come before any check that
    // relies on the feature.
    SKIP_ON_WINE_GAP(test::jpegMetadataUnread(), "does not read JPEG metadata through its decoder");
    SKIP_ON_WINE_GAP(test::quarterTurnsMissing(), "does not rotate bitmaps");
    // The stored picture is 800 x 600 with its marker top-left; orientation 6 means "turn a quarter
    // clockwise to see it upright", which carries the marker to the top right.
    struct Case {
        const char* name;
        std::optional<std::string> maker;
        std::uint16_t orientation;
        std::uint32_t width, height;
        test::Corner marker;
    };
    // 800 x 600 in a box of 400 gives 400 x 300. Orientations 6 and 8 swap the sides to 300 x 400,
    // and 3 keeps them but moves the marker to the opposite corner. The mirrored orientation 2 and
    // the tags of the two excluded makers leave both size and marker as stored.
    const std::vector<Case> cases = {
        {"Apple 3", "Apple", 3, 400, 300, test::Corner::bottomRight},
        {"Apple 6", "Apple", 6, 300, 400, test::Corner::topRight},
        {"no maker, 8", std::nullopt, 8, 300, 400, test::Corner::bottomLeft},
        {"Apple 2, mirrored", "Apple", 2, 400, 300, test::Corner::topLeft},
        {"NIKON CORPORATION 6", "NIKON CORPORATION", 6, 400, 300, test::Corner::topLeft},
        {"Canon 8", "Canon", 8, 400, 300, test::Corner::topLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same source name is written again with another tag for each case, so nothing may be
        // remembered by path between two calls.
        test::writeTestJpeg(out / "photo.jpg", 800, 600, test::exifSegment(c.maker, c.orientation));
        ASSERT_EQ(ProcessImageFile(out / "photo.jpg", out / "turned.jpg", 400, 90), hr::ok);
        const auto image = test::decodeImage(out / "turned.jpg");
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(static_cast<std::uint32_t>(image->width), c.width);
        EXPECT_EQ(static_cast<std::uint32_t>(image->height), c.height);
        EXPECT_EQ(test::markerCorner(*image), c.marker);
    }
}

TEST_F(ProcessImageFileContract, TheQualityIsClampedAndShowsInTheFile) {
    SKIP_ON_WINE_GAP(test::qualityIgnored(), "ignores the JPEG encoder's ImageQuality option");
    // The lambda returns a value, and the ASSERT macros can only be used in functions returning
    // void; hence EXPECT. The quality is part of the file name, which keeps the results apart.
    const auto encodedWith = [&](int quality) {
        const fs::path output = out / ("q" + std::to_string(quality) + ".jpg");
        EXPECT_EQ(ProcessImageFile(photo(400, 300), output, 400, quality), hr::ok);
        return readFile(output);
    };
    EXPECT_LT(encodedWith(20).size(), encodedWith(95).size());
    // Equal bytes show the clamp to 1 and 100 more sharply than equal sizes would. This needs an
    // encoder that gives the same file for the same pixels and quality.
    EXPECT_EQ(encodedWith(0), encodedWith(1));
    EXPECT_EQ(encodedWith(150), encodedWith(100));
}

TEST_F(ProcessImageFileContract, WritesAJpegWithoutMetadataWhateverTheExtension) {
    test::writeTestJpeg(out / "tagged.jpg", 640, 480, test::exifSegment("Apple", 1));
    // The source is checked first: without a tag in it, finding none in the output would prove
    // nothing.
    ASSERT_TRUE(test::hasExifBlock(readFile(out / "tagged.jpg")));
    const fs::path output = out / "preview.png";
    // At 640 x 480 the photo fits the box of 1920 and needs no scaling, yet it must still be
    // encoded anew; a plain copy would carry the EXIF block along.
    ASSERT_EQ(ProcessImageFile(out / "tagged.jpg", output, 1920, 90), hr::ok);
    const std::string bytes = readFile(output);
    ASSERT_GE(bytes.size(), 3u);
    // A JPEG file starts with the marker FF D8, and FF opens the marker after it. The .png in the
    // name must not change the format.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    EXPECT_FALSE(test::hasExifBlock(bytes));
}

TEST_F(ProcessImageFileContract, MakesTheOutputFolderOnlyInAPatientFolderThatExists) {
    fs::create_directory(out / "patient");
    const fs::path output = out / "patient" / "thumb" / "IMG_0042_thumb.jpg";
    // Only thumb/ is missing here, one level below a folder that exists, and that level may be
    // made.
    ASSERT_EQ(ProcessImageFile(photo(400, 300), output, 400, 75), hr::ok);
    EXPECT_TRUE(fs::is_regular_file(output));
    EXPECT_TRUE(strayFiles(output.parent_path(), {"IMG_0042_thumb.jpg"}).empty());

    // A patient folder renamed or deleted since the call was made is never brought back: nothing is made.
    for (const fs::path& gone : {out / "renamed patient" / "thumb" / "IMG_0042_thumb.jpg",
                                 out / "user_gone" / "patient" / "preview" / "IMG_0042_preview.jpg"}) {
        // The first path lacks one folder above the output folder, the second lacks two; neither
        // may be filled in.
        SCOPED_TRACE(gone.string());
        EXPECT_EQ(ProcessImageFile(photo(400, 300), gone, 400, 75), hr::pathNotFound);
    }
    // The listing covers the whole test folder, so even a single level made on the way to a
    // failure would be found.
    EXPECT_TRUE(strayFiles(out.path(), {"patient"}).empty());
}

TEST_F(ProcessImageFileContract, PathsWithBlanksAndAccentsWork) {
    // A patient folder as the application names it, given as the channel gives it: UTF-8 text.
    const fs::path folder = out.path() / platform::pathFromUtf8("No\xC3\xABl Zo\xC3\xA9 P\xC3\xA9rez_2f9c");
    const fs::path source = folder / "medias" / platform::pathFromUtf8("\xC3\xA9t\xC3\xA9 2024.jpg");
    test::writeTestJpeg(source, 400, 300);
    const fs::path output = folder / "thumb" / platform::pathFromUtf8("\xC3\xA9t\xC3\xA9 2024_thumb.jpg");
    // 400 x 300 in a box of 200 gives exactly 200 x 150.
    ASSERT_EQ(ProcessImageFile(source, output, 200, 75), hr::ok);
    EXPECT_EQ(test::imageSize(output), std::pair(200u, 150u));
}

TEST_F(ProcessImageFileContract, ASourceThatIsNoImageFailsWithItsCodeAndWritesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file at all
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"text", std::string("not a photo"), hr::componentNotFound},
        {"empty file", std::string(), hr::componentNotFound},
        {"missing file", std::nullopt, hr::fileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = out / "source.jpg";
        // The file of the previous case is removed, so that the last case really finds none. In
        // the first round there is nothing to remove, which fs::remove reports as false without
        // throwing.
        fs::remove(source);
        // An empty string still makes a file, of zero bytes; only an empty optional leaves the
        // source missing.
        if (c.content) {
            writeFile(source, *c.content);
        }
        const fs::path output = out / "result" / "output.jpg";
        EXPECT_EQ(ProcessImageFile(source, output, 400, 75), c.expected);
        EXPECT_FALSE(fs::exists(output));
    }
    // The codes of the file layer come through unchanged: a missing folder, a missing file and a
    // folder in place of a photo stay distinguishable for the caller.
    EXPECT_EQ(ProcessImageFile(out / "no" / "folder" / "x.jpg", out / "o.jpg", 400, 75), hr::pathNotFound);
    EXPECT_EQ(ProcessImageFile(out.path(), out / "o.jpg", 400, 75), hr::accessDenied);  // a folder
    EXPECT_FALSE(fs::exists(out / "o.jpg"));
}

#if !defined(_WIN32)
TEST_F(ProcessImageFileContract, ASourceThatIsAPipeIsRefusedWithoutWaitingForAWriter) {
    const fs::path pipe = out / "medias" / "IMG_1.jpg";
    quorvel::test::makeFifo(pipe);
    HRESULT result = hr::ok;
    EXPECT_TRUE(quorvel::test::returnsWithoutWaitingOn(
        {pipe}, [&] { result = ProcessImageFile(pipe, out / "thumb" / "IMG_1_thumb.jpg", 400, 75); }));
    EXPECT_EQ(result, hr::accessDenied);
    // The missing thumb/ folder shows that the source is refused before anything is made for the
    // output.
    EXPECT_FALSE(fs::exists(out / "thumb"));
}
#endif

TEST_F(ProcessImageFileContract, ReplacesAnEarlierOutputAndLeavesItWhenItFails) {
    const fs::path output = out / "thumb.jpg";
    writeFile(output, "earlier thumbnail");
    writeFile(out / "broken.jpg", "garbage");
    // The failing call must leave the earlier bytes as they were, so the output cannot be opened
    // for writing in place before the source has proved readable.
    EXPECT_TRUE(failed(ProcessImageFile(out / "broken.jpg", output, 400, 75)));
    EXPECT_EQ(readFile(output), "earlier thumbnail");

    // A regeneration writes the thumbnail again over the one there.
    ASSERT_EQ(ProcessImageFile(photo(400, 300), output, 400, 75), hr::ok);
    ASSERT_EQ(ProcessImageFile(photo(3000, 2000), output, 400, 75), hr::ok);
    // The first photo gives 400 x 300 and the second 400 x 267, so the size tells which of the two
    // calls wrote the file.
    EXPECT_EQ(test::imageSize(output), std::pair(400u, 267u));
    EXPECT_TRUE(strayFiles(out.path(), {"thumb.jpg", "broken.jpg"}).empty());
}

TEST_F(ProcessImageFileContract, SeveralOutputsFromOneDecodeAreTheFilesOfSingleCalls) {
    struct Case {
        const char* name;
        fs::path source;
        std::pair<std::uint32_t, std::uint32_t> thumbnail, preview;
    };
    // The three sources cover both outputs scaled, only the thumbnail scaled, and neither scaled:
    // 1000 x 800 becomes 400 x 320 in the small box but keeps its size in the one of 1920.
    const std::vector<Case> cases = {
        {"24 MP", photo(6000, 4000), {400, 267}, {1920, 1280}},
        {"between the boxes", photo(1000, 800), {400, 320}, {1000, 800}},
        {"smaller than both", photo(300, 200), {300, 200}, {300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutput outputs[] = {{out / "thumb" / "a_thumb.jpg", 400, 75},
                                       {out / "preview" / "a_preview.jpg", 1920, 90}};
        ASSERT_EQ(ProcessImageOutputs(c.source, outputs), hr::ok);
        // The single calls use the same boxes and qualities as the pair above and serve as the
        // reference for it.
        ASSERT_EQ(ProcessImageFile(c.source, out / "thumb.jpg", 400, 75), hr::ok);
        ASSERT_EQ(ProcessImageFile(c.source, out / "preview.jpg", 1920, 90), hr::ok);
        EXPECT_EQ(test::imageSize(outputs[0].outputPath), c.thumbnail);
        EXPECT_EQ(test::imageSize(outputs[1].outputPath), c.preview);
        // The largest output is made exactly as alone; the smaller one from its pixels, alike to the eye.
        if (!test::runsUnderWine()) {
            // Byte equality is asked of the largest output only, since the smaller one is scaled a
            // second time, for instance from 6000 to 1920 and then to 400, and its pixels may
            // differ slightly.
            EXPECT_EQ(readFile(outputs[1].outputPath), readFile(out / "preview.jpg"));
        }
        const auto thumbnail = test::decodeImage(outputs[0].outputPath);
        const auto alone = test::decodeImage(out / "thumb.jpg");
        // Both pictures must have decoded before they are dereferenced below.
        ASSERT_TRUE(thumbnail && alone);
        EXPECT_LT(test::meanDifference(*thumbnail, *alone), 3.0);
        EXPECT_EQ(test::markerCorner(*thumbnail), test::Corner::topLeft);
        EXPECT_TRUE(strayFiles(out / "thumb", {"a_thumb.jpg"}).empty());
    }
}

TEST_F(ProcessImageFileContract, SeveralOutputsAreTurnedLikeOne) {
    SKIP_ON_WINE_GAP(test::jpegMetadataUnread(), "does not read JPEG metadata through its decoder");
    SKIP_ON_WINE_GAP(test::quarterTurnsMissing(), "does not rotate bitmaps");
    test::writeTestJpeg(out / "photo.jpg", 2400, 1800, test::exifSegment("Apple", 6));
    const ImageOutput outputs[] = {{out / "small.jpg", 400, 75}, {out / "large.jpg", 1920, 90}};
    ASSERT_EQ(ProcessImageOutputs(out / "photo.jpg", outputs), hr::ok);
    // The 2400 x 1800 photo stands upright at 1800 x 2400. Its long side becomes 400 or 1920, and
    // the short one 1800 * 400 / 2400 = 300 or 1800 * 1920 / 2400 = 1440.
    for (const auto& [output, size] : {std::pair(outputs[0].outputPath, std::pair(300u, 400u)),
                                       std::pair(outputs[1].outputPath, std::pair(1440u, 1920u))}) {
        SCOPED_TRACE(output.string());
        EXPECT_EQ(test::imageSize(output), size);
        const auto image = test::decodeImage(output);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(test::markerCorner(*image), test::Corner::topRight);
    }
}

TEST_F(ProcessImageFileContract, SeveralOutputsFailWithTheCodeOfASingleCall) {
    // A call without outputs is an error of the caller, not a success with nothing to do, even
    // when the source is good.
    EXPECT_EQ(ProcessImageOutputs(photo(400, 300), {}), hr::invalidArgument);
    const ImageOutput outputs[] = {{out / "thumb" / "a_thumb.jpg", 400, 75},
                                   {out / "gone" / "preview" / "a_preview.jpg", 1920, 90}};
    EXPECT_EQ(ProcessImageOutputs(out / "missing.jpg", outputs), hr::fileNotFound);
    // thumb/ could have been made, as its parent exists, but a missing source must stop the call
    // before that.
    EXPECT_TRUE(strayFiles(out.path(), {}).empty());
    writeFile(out / "broken.jpg", "garbage");
    EXPECT_EQ(ProcessImageOutputs(out / "broken.jpg", outputs), hr::componentNotFound);
    // A patient folder gone meanwhile is not brought back, whichever output meets it.
    EXPECT_EQ(ProcessImageOutputs(photo(3000, 2000), outputs), hr::pathNotFound);
    // Only the missing folder is checked; the test leaves open whether the first output was
    // written before the second one failed.
    EXPECT_FALSE(fs::exists(out / "gone"));
}

TEST_F(ProcessImageFileContract, AFileWhereTheFolderShouldBeIsAFailure) {
    writeFile(out / "thumb", "a file, not a folder");
    // Any failure code will do. What counts is that the file in the way is neither deleted nor
    // replaced by a folder.
    EXPECT_TRUE(failed(ProcessImageFile(photo(400, 300), out / "thumb" / "x.jpg", 400, 75)));
    EXPECT_EQ(readFile(out / "thumb"), "a file, not a folder");
}

}  // namespace
}  // namespace pixmill
