// A patient renamed or deleted from one device while another device's upload for it is being stored:
// the rename or delete waits for the upload, so no photo is lost and no old folder comes back.

#include <chrono>
#include <future>
#include <latch>

#include <gtest/gtest.h>

#include "tests/features/api_server/data/repositories/store_with_imaging_fixture.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The resizer tried first, made to hold the first thumbnail until released (the image step is where an
// upload spends most of its time); it then leaves the work to the in-process resizer.
class HeldResizer final : public IImageResizerRepository {
  public:
    bool resizeAndRotateToFile(const std::string&, int, std::optional<std::string_view>, const std::string&,
                               int, int) override {
        if (!_held.exchange(true)) {
            entered.count_down();
            release.wait();
        }
        return false;
    }
    std::latch entered{1};
    std::latch release{1};

  private:
    std::atomic<bool> _held{false};
};

class PatientWriteRaceTest : public ::testing::Test, public StoreWithImaging<HeldResizer> {
  protected:
    // Starts an upload and returns once it is held in its thumbnail step.
    std::future<MediaEntity> heldUpload() {
        auto upload = std::async(std::launch::async, [this] { return uploadSample("IMG_1.jpg"); });
        first.entered.wait();
        return upload;
    }
};

TEST_F(PatientWriteRaceTest, ARenameWaitsForTheUploadAndTheWholePhotoMovesWithThePatient) {
    auto upload = heldUpload();
    auto rename = std::async(std::launch::async, [this] { return patients.updatePatient("u1", patientId, "Jean", "Martin"); });
    EXPECT_EQ(rename.wait_for(200ms), std::future_status::timeout);  // held behind the upload
    first.release.count_down();
    const MediaEntity photo = upload.get();
    rename.get();

    EXPECT_EQ(userFolderEntries(), std::vector<std::string>{"Jean Martin patient_" + patientId});
    const fs::path folder = source / "user_u1" / ("Jean Martin patient_" + patientId);
    EXPECT_TRUE(fs::is_regular_file(folder / "medias" / photo.id));
    EXPECT_TRUE(fs::is_regular_file(folder / "thumb" / imaging.getThumbnailFileName(photo.id)));
    EXPECT_TRUE(fs::is_regular_file(folder / "preview" / imaging.getPreviewFileName(photo.id)));
    EXPECT_EQ(media.listMedia("u1", patientId), std::vector<MediaEntity>{photo});
}

TEST_F(PatientWriteRaceTest, ADeleteWaitsForTheUploadAndNothingOfThePatientComesBack) {
    auto upload = heldUpload();
    auto remove = std::async(std::launch::async, [this] { patients.deletePatient("u1", patientId); });
    EXPECT_EQ(remove.wait_for(200ms), std::future_status::timeout);
    first.release.count_down();
    upload.get();  // stored, then deleted with its patient
    remove.get();

    EXPECT_TRUE(userFolderEntries().empty());
    // A later upload for the deleted patient finds no patient: nothing is made for it.
    StagedFile file = media.stageUpload("u1");
    file.append("bytes");
    EXPECT_THROW(media.uploadMedia("u1", patientId, UploadedFile(std::move(file)), "image/jpeg", "IMG_2.jpg"),
                 InvalidStateError);
    EXPECT_TRUE(userFolderEntries().empty());
}

}  // namespace
}  // namespace quorvel::test
