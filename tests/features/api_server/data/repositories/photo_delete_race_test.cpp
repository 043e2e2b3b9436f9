// A photo deleted from one device while its thumbnail and preview are being made (by another device's
// upload or edit, or by a regeneration): the delete waits for them, then removes them with the photo, so
// nothing of the photo is left behind and its thumbnail is not found any more.

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "src/core/async/work_pool.hpp"
#include "src/features/image_processing/application/regeneration_service.hpp"
#include "tests/features/api_server/data/repositories/store_with_imaging_fixture.hpp"
#include "tests/support/gate.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The resizer tried first. Once told to hold, it stops every output until the gate opens, having read the
// photo already (as a decoder has by then), and writes the output afterwards.
class HeldResizer final : public IImageResizerRepository {
  public:
    bool resizeAndRotateToFile(const std::string& outputPath, int, std::optional<std::string_view>,
                               const std::string& sourcePath, int, int) override {
        const std::string photo = readFile(sourcePath);
        if (holding) {
            gate.enter();
        }
        writeFileAtomically(outputPath, "output of " + photo);
        return true;
    }

    std::atomic<bool> holding{false};
    CountingGate gate{1};
};

enum class Writer { upload, editedUpload, regeneration };

struct Case {
    const char* name;
    Writer writer;
};

class PhotoDeleteRaceTest : public ::testing::TestWithParam<Case>, public StoreWithImaging<HeldResizer> {
  protected:
    // The one photo in medias.
    [[nodiscard]] std::string storedPhoto() const {
        for (const auto& entry : fs::directory_iterator(patientFolder() / "medias")) {
            if (entry.is_regular_file()) {
                return entry.path().filename().string();
            }
        }
        return {};
    }

    // The names in a folder of the patient (none when it is missing).
    [[nodiscard]] std::vector<std::string> namesIn(const char* folder) const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (fs::directory_iterator entries(patientFolder() / folder, ignored);
             entries != fs::directory_iterator(); ++entries) {
            names.push_back(entries->path().filename().string());
        }
        return names;
    }

    WorkPool pool{2};
    RegenerationService regeneration{sourceFolder, imaging, log, locks, pool, 1};
};

TEST_P(PhotoDeleteRaceTest, ADeleteAnsweredWhileTheOutputsWereMadeLeavesNeitherBehind) {
    const Writer writer = GetParam().writer;
    // Stored, with its thumbnail and preview, before the test.
    const std::string stored = writer == Writer::upload ? std::string() : uploadSample("IMG_1.jpg").id;

    first.holding = true;
    auto writing = std::async(std::launch::async, [&, stored] {
        switch (writer) {
            case Writer::upload:
                uploadSample("IMG_1.jpg");
                break;
            case Writer::editedUpload: {
                StagedFile file = media.stageUpload("u1");
                file.append(readFile(testDataDir() / "exif" / "mei_Casio_QV-7000SX.jpg"));
                media.uploadEditedMedia("u1", patientId, stored, UploadedFile(std::move(file)));
                break;
            }
            case Writer::regeneration: {
                auto run = regeneration.regenerateAllImages(false, RegenerationType::both);
                std::promise<void> ended;
                const auto subscription = run->subscribe(
                    inlineExecutor(),
                    {[](const RegenerationProgressEntity&) {}, [](const std::exception_ptr&) {},
                     [&] {
                         ended.set_value();
                     }},
                    RegenerationProgressStream::Start::withCurrent);
                ended.get_future().get();
                break;
            }
        }
    });
    EXPECT_TRUE(first.gate.waitForWaiting(1));  // the thumbnail is being made
    const std::string photo = storedPhoto();
    EXPECT_FALSE(photo.empty());

    auto deleting = std::async(std::launch::async, [&] { media.deleteMedia("u1", patientId, photo); });
    // Time for a delete that does not wait for the outputs to go through, before they are written.
    deleting.wait_for(200ms);
    first.gate.open();
    writing.get();
    deleting.get();

    EXPECT_TRUE(namesIn("thumb").empty());
    EXPECT_TRUE(namesIn("preview").empty());
    EXPECT_TRUE(namesIn("medias").empty());
    EXPECT_EQ(contentOf(media.getThumbnail("u1", patientId, photo)), std::nullopt);
    EXPECT_EQ(contentOf(media.getPreview("u1", patientId, photo)), std::nullopt);
    EXPECT_TRUE(media.listMedia("u1", patientId).empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, PhotoDeleteRaceTest,
                         ::testing::Values(Case{"Upload", Writer::upload},
                                           Case{"EditedUpload", Writer::editedUpload},
                                           Case{"Regeneration", Writer::regeneration}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::test
