/*
 * Checks how a photo's path becomes a thumbnail path and a preview path, and how the repository
 * has an ImageResizingService fill both. The service sits on a native and a portable resizer:
 * recording fakes show which calls are made and in what order, and the real portable resizer shows
 * what ends up on disk. Each photo lies in a patient's medias or edited folder, and its outputs go
 * to the sibling folders thumb and preview. A missing photo or a throwing step must reach both the
 * caller and the log, whereas a photo that neither resizer can handle simply yields no output.
 */
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#include "tests/features/image_processing/support/fake_image_resizer.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The same message is logged whichever output or step failed, so the tests tell causes apart by
// errorText.
constexpr std::string_view failureMessage =
    "[DEBUG] ImageProcessingRepositoryImpl: Error generating thumbnail/preview";

// The suffix goes in front of the last dot only, so photo.2023.jpeg becomes photo.2023_thumb.jpeg.
// A leading dot does not start an extension: .hidden gets its suffix at the end, as does a name
// without a dot.
TEST(ImageProcessingRepositoryImplTest, namesTheOutputsAfterThePhotoKeepingTheExtensionsCase) {
    FakeLogRepository log;
    FakeImageResizer native;
    FakeImageResizer portable;
    ImageResizingService service(native, portable);
    const ImageProcessingRepositoryImpl repository(log, service);
    struct Case {
        std::string name, thumbnail, preview;
    };
    for (const Case& test :
         std::vector<Case>{{"IMG_0042.JPG", "IMG_0042_thumb.JPG", "IMG_0042_preview.JPG"},
                           {"IMG_0042.jpg", "IMG_0042_thumb.jpg", "IMG_0042_preview.jpg"},
                           {"photo.2023.jpeg", "photo.2023_thumb.jpeg", "photo.2023_preview.jpeg"},
                           {"scan", "scan_thumb", "scan_preview"},
                           {".hidden", ".hidden_thumb", ".hidden_preview"}}) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(repository.getThumbnailFileName(test.name), test.thumbnail);
        EXPECT_EQ(repository.getPreviewFileName(test.name), test.preview);
    }
}

// The path loses the file name and the folder holding it, then gains thumb or preview and the
// suffixed name. Since medias and edited are both dropped, an edited photo of the same name maps
// to the same outputs and will overwrite them.
TEST(ImageProcessingRepositoryImplTest, placesTheOutputsTwoLevelsUpSoEditedVersionsShareThem) {
    FakeLogRepository log;
    FakeImageResizer native;
    FakeImageResizer portable;
    ImageResizingService service(native, portable);
    const ImageProcessingRepositoryImpl repository(log, service);
    for (const std::string folder : {"medias", "edited"}) {
        const std::string photo = "/data/user_1/Doe John abc/" + folder + "/IMG_0042.JPG";
        EXPECT_EQ(repository.getThumbnailPathFromMediaPath(photo),
                  "/data/user_1/Doe John abc/thumb/IMG_0042_thumb.JPG");
        EXPECT_EQ(repository.getPreviewPathFromMediaPath(photo),
                  "/data/user_1/Doe John abc/preview/IMG_0042_preview.JPG");
    }
    // Text only: nothing of the above exists, and nothing was created.
    EXPECT_FALSE(fs::exists("/data/user_1"));
}

class ImageProcessingGenerationTest : public ::testing::Test {
  protected:
    // Runs after the members below are initialised, so the path is ready. The content need not be
    // a JPEG, because both resizers in this fixture are fakes.
    ImageProcessingGenerationTest() { writeFile(photo, "photo bytes"); }

    // The declaration order matters: members are initialised from top to bottom, and the paths,
    // the service and the repository are each built from members above them.
    TempDir dir;
    fs::path patient = dir / "Doe John";
    fs::path photo = patient / "medias" / "IMG_0042.JPG";
    std::string thumbnail = (patient / "thumb" / "IMG_0042_thumb.JPG").string();
    std::string preview = (patient / "preview" / "IMG_0042_preview.JPG").string();
    FakeLogRepository log;
    // Single resizes succeed, while severalResult keeps its default, which makes the service fall
    // back to one call per output unless a test sets it.
    FakeImageResizer native{true};
    FakeImageResizer portable;
    ImageResizingService service{native, portable};
    ImageProcessingRepositoryImpl repository{log, service};
};

TEST_F(ImageProcessingGenerationTest, makesBothOutputsInOneGoWithTheirBoxesAndQualities) {
    native.severalResult = true;
    repository.generateThumbnailAndPreview(std::string_view("photo bytes"), photo.string());
    const std::vector<ResizedFile> both{{thumbnail, 75, 400, 400}, {preview, 90, 1920, 1920}};
    const FakeImageResizer::SeveralCall expected{both, "photo bytes", photo.string()};
    // Comparing with a one-element vector also proves that the joint call happened exactly once.
    EXPECT_EQ(native.severalCalls(), std::vector{expected});
    EXPECT_TRUE(native.calls().empty());
    // The folders are there before the resizer runs.
    EXPECT_TRUE(fs::is_directory(patient / "thumb"));
    EXPECT_TRUE(fs::is_directory(patient / "preview"));
    EXPECT_TRUE(log.entries().empty());
}

// With the joint call declined, the service makes two single calls. Both get the same bytes and
// source path, and the thumbnail comes first.
TEST_F(ImageProcessingGenerationTest, makesTheThumbnailThenThePreviewWhenTheyCannotBeMadeAtOnce) {
    repository.generateThumbnailAndPreview(std::string_view("photo bytes"), photo.string());
    const std::vector<FakeImageResizer::Call> expected{
        {thumbnail, 75, "photo bytes", photo.string(), 400, 400},
        {preview, 90, "photo bytes", photo.string(), 1920, 1920},
    };
    EXPECT_EQ(native.severalCalls().size(), 1u);
    EXPECT_EQ(native.calls(), expected);
    EXPECT_TRUE(fs::is_directory(patient / "thumb"));
    EXPECT_TRUE(fs::is_directory(patient / "preview"));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(ImageProcessingGenerationTest, makesOnlyTheOutputsAskedFor) {
    native.severalResult = true;  // never asked: one output is decoded at its own scale
    repository.generateThumbnailAndPreview(std::nullopt, photo.string(), RegenerationType::preview);
    EXPECT_EQ(native.calls(),
              (std::vector<FakeImageResizer::Call>{{preview, 90, std::nullopt, photo.string(), 1920, 1920}}));
    // A folder is made only for an output that was asked for.
    EXPECT_FALSE(fs::exists(patient / "thumb"));

    repository.generateThumbnailAndPreview(std::nullopt, photo.string(), RegenerationType::thumbnail);
    // The fake keeps its calls from the first half of the test, so the new one is at the back and
    // the total below is two.
    EXPECT_EQ(native.calls().back(),
              (FakeImageResizer::Call{thumbnail, 75, std::nullopt, photo.string(), 400, 400}));
    EXPECT_EQ(native.calls().size(), 2u);
    EXPECT_TRUE(native.severalCalls().empty());
}

TEST_F(ImageProcessingGenerationTest, raisesForAMissingPhotoBeforeCreatingAnything) {
    const std::string missing = (dir / "Other" / "medias" / "gone.jpg").string();
    // The first path does not exist at all, the second is an existing folder. Both count as
    // missing, so a mere existence check would not be enough.
    for (const std::string& path : {missing, (patient / "medias").string()}) {
        SCOPED_TRACE(path);
        // Without this the second round would also see the first round's entry and the size check
        // would fail.
        log.clear();
        try {
            repository.generateThumbnailAndPreview(std::nullopt, path);
            FAIL() << "no error raised";
        } catch (const InvalidStateError& error) {
            EXPECT_EQ(error.message(), "Source image not found: " + path);
        }
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].message, failureMessage);
        // The logged text has a "Bad state: " prefix that message() leaves out.
        EXPECT_EQ(log.entries()[0].errorText, "Bad state: Source image not found: " + path);
    }
    // The check on the source must come before the output folders are created, or a wrong path
    // would leave empty folders behind.
    EXPECT_FALSE(fs::exists(dir / "Other"));
    EXPECT_FALSE(fs::exists(patient / "thumb"));
    EXPECT_TRUE(native.calls().empty());
}

// An exception from a resizer keeps its type on the way to the caller, is logged once, and ends
// the run before the next output.
TEST_F(ImageProcessingGenerationTest, logsAndRaisesAFailedStepAndStopsThere) {
    native.action = [](const FakeImageResizer::Call&) -> bool {
        throw std::runtime_error("plugin folder error");
    };
    EXPECT_THROW(repository.generateThumbnailAndPreview(std::nullopt, photo.string()), std::runtime_error);
    EXPECT_EQ(native.calls().size(), 1u);  // the preview was not attempted
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, failureMessage);
    EXPECT_EQ(log.entries()[0].errorText, "plugin folder error");

    // A folder that cannot be made is such a failure too.
    native.action = nullptr;
    log.clear();
    const fs::path other = dir / "Other" / "medias" / "a.jpg";
    writeFile(other, "photo bytes");
    // A regular file already holds the name thumb, so creating the folder fails before any
    // resizing can start.
    writeFile(dir / "Other" / "thumb", "a file where the folder should be");
    EXPECT_THROW(repository.generateThumbnailAndPreview(std::nullopt, other.string()), fs::filesystem_error);
    EXPECT_TRUE(log.contains(failureMessage));
}

// The real in-process resizer behind a native resizer that always fails, as without the plugin.
class ImageProcessingWithoutPluginTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path patient = dir / "Doe John";
    FakeLogRepository log;
    FakeImageResizer native{false};
    PortableImageResizerRepository portable;
    ImageResizingService service{native, portable};
    ImageProcessingRepositoryImpl repository{log, service};
};

// 4000 x 3000 is scaled by 0.1 to fit the 400 box, giving 400 x 300, and by 0.48 to fit the 1920
// box, giving 1920 x 1440.
TEST_F(ImageProcessingWithoutPluginTest, writesThumbnailAndPreviewInProcess) {
    const fs::path photo = patient / "medias" / "IMG_0042.JPG";
    const std::string bytes = testPhoto(4000, 3000);
    writeFile(photo, bytes);
    repository.generateThumbnailAndPreview(bytes, photo.string());
    const Pixels thumbnail = decodeJpeg(readFile(patient / "thumb" / "IMG_0042_thumb.JPG"));
    const Pixels preview = decodeJpeg(readFile(patient / "preview" / "IMG_0042_preview.JPG"));
    EXPECT_EQ(thumbnail.width, 400);
    EXPECT_EQ(thumbnail.height, 300);
    EXPECT_EQ(preview.width, 1920);
    EXPECT_EQ(preview.height, 1440);

    // An edited version replaces both, from its own pixels.
    const fs::path edited = patient / "edited" / "IMG_0042.JPG";
    // Smaller than both boxes, so the outputs keep 300 x 200. A thumbnail still 400 wide would
    // mean the old one had survived.
    const std::string editedBytes = testPhoto(300, 200);
    writeFile(edited, editedBytes);
    repository.generateThumbnailAndPreview(editedBytes, edited.string());
    EXPECT_EQ(decodeJpeg(readFile(patient / "thumb" / "IMG_0042_thumb.JPG")).width, 300);
    EXPECT_EQ(decodeJpeg(readFile(patient / "preview" / "IMG_0042_preview.JPG")).height, 200);
    EXPECT_TRUE(log.entries().empty());
}

// Here both resizers report failure by their result instead of throwing. The repository treats
// that as a normal end, unlike a missing photo, so nothing is raised or logged.
TEST_F(ImageProcessingWithoutPluginTest, completesWithoutOutputForBytesNoDecoderReads) {
    const fs::path photo = patient / "medias" / "broken.jpg";
    writeFile(photo, "not a photo");
    EXPECT_NO_THROW(repository.generateThumbnailAndPreview(std::string_view("not a photo"), photo.string()));
    // Only the files are checked, since the folders are made before a resizer runs.
    EXPECT_FALSE(fs::exists(patient / "thumb" / "broken_thumb.jpg"));
    EXPECT_FALSE(fs::exists(patient / "preview" / "broken_preview.jpg"));
    EXPECT_TRUE(log.entries().empty());
}

// Three threads share one repository and write the same twelve output paths, so neither the
// repository nor the file writing may depend on having a path to itself.
TEST_F(ImageProcessingWithoutPluginTest, runsOnSeveralThreadsAtOnce) {
    std::vector<fs::path> photos;
    for (int index = 0; index < 6; ++index) {
        photos.push_back(patient / "medias" / ("photo" + std::to_string(index) + ".jpg"));
        writeFile(photos.back(), testPhoto(800 + 100 * index, 600));
    }
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread) {
        // Capturing by reference is sound because the threads are joined before photos goes out of
        // scope.
        threads.emplace_back([&] {
            // Every thread does every photo: outputs are written concurrently, the last one stays.
            for (const fs::path& photo : photos) {
                repository.generateThumbnailAndPreview(std::nullopt, photo.string());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        const std::string name = "photo" + std::to_string(index);
        const Pixels thumbnail = decodeJpeg(readFile(patient / "thumb" / (name + "_thumb.jpg")));
        EXPECT_EQ(thumbnail.width, 400);
        // The width is the longer side in all six photos, so it sets the scale. For index 5, 600 *
        // 400 / 1300 is 184.6, which rounds to 185.
        EXPECT_EQ(thumbnail.height, static_cast<int>(std::lround(600 * 400.0 / (800 + 100 * index))));
        // The widths run from 800 to 1300, below the preview box of 1920, so previews keep their
        // size.
        EXPECT_EQ(decodeJpeg(readFile(patient / "preview" / (name + "_preview.jpg"))).width,
                  800 + 100 * index);
    }
    // Exactly one file per photo: a temporary file left over from the competing writes would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(patient / "thumb"), fs::directory_iterator()), 6);
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
}  // namespace quorvel
