/*
 * Checks the patient and photo counts that getUserStats returns for one user, against real folders
 * in a temporary directory. Each test lays out files through the fixture, then asks the
 * repository, which reads the same source folder setting and writes to the recording log. The
 * expected UserStats pairs hold patients first, then photos.
 */
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "tests/features/api_server/data/repositories/patient_store_fixture.hpp"
#include "tests/support/symbolic_links.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

class UserStatsRepositoryTest : public ::testing::Test, public PatientStoreFixture {
  protected:
    // The fixture is a base class, so sourceFolders and log are already built when the repository
    // receives them.
    UserStatsRepositoryImpl repository{sourceFolders, log};
};

TEST_F(UserStatsRepositoryTest, AUserWithoutAFolderHasNothing) {
    // The fixture sets the path but creates no folder, so without this Windows would meet a
    // missing source folder instead of a missing user folder.
    fs::create_directories(source());
#ifndef _WIN32  // a name Windows cuts short ("user_" without its dots)
    makePatientFolder("..", "Jean Dupont patient_p1");  // "user_.." is no folder of the user ".."
#endif
    // Lies beside the source folder, so counting it would mean the lookup had left that folder.
    writeFile(temp / "user_x" / "patient_p" / "medias" / "a.jpg", "x");
    for (const std::string userId : {"nobody", "..", "../x", "a/b", "a\\b"}) {
        SCOPED_TRACE(userId);
        EXPECT_EQ(repository.getUserStats(userId), (UserStats{0, 0}));
    }
    EXPECT_THAT(log.entries(), IsEmpty());
}

TEST_F(UserStatsRepositoryTest, CountsPatientFoldersWithOrWithoutInfoAndTheirPhotos) {
    const fs::path a = makePatientFolder("u1", "patient_a", "");
    writeFile(a / "medias" / "1.jpg", "x");
    writeFile(a / "medias" / "2.jpg", "x");
    const fs::path b = makePatientFolder("u1", "Jean Dupont patient_b");
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
        writeFile(b / "medias" / name, "x");
    }
    writeFile(b / "edited" / "1.jpg", "x");
    writeFile(b / "thumb" / "1_thumb.jpg", "x");
    writeFile(b / "preview" / "1_preview.jpg", "x");
    // Has a medias folder with a photo, but its name does not mark a patient, so neither adds to
    // the counts.
    fs::create_directories(userFolder("u1") / "Archive");
    writeFile(userFolder("u1") / "Archive" / "medias" / "x.jpg", "x");
    writeFile(userFolder("u1") / "patient_file", "a file, not a folder");
    makePatientFolder("u1", "patient_c", "");  // no medias at all

    // Folders a, b and c make 3 patients; 2 photos in a plus 3 in b make 5, with the edited, thumb
    // and preview copies left out.
    EXPECT_EQ(repository.getUserStats("u1"), (UserStats{3, 5}));
}

TEST_F(UserStatsRepositoryTest, OnlyJpegFilesDirectlyInMediasArePhotos) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const fs::path medias = makePatientFolder("u1", "patient_a") / "medias";
    for (const char* name : {"a.JPG", "b.jpeg", "c.png", "d", ".jpg", "e.Jpeg.txt", "sub/f.jpg"}) {
        writeFile(medias / name, "x");
    }
    fs::create_directories(medias / "folder.jpg");
    writeFile(temp / "elsewhere.jpg", "x");
    fs::create_symlink(temp / "elsewhere.jpg", medias / "link.jpg");

    // Only a.JPG and b.jpeg count: the extension's case is ignored, while a bare ".jpg",
    // subfolders, a folder named like a photo and a link are not photos.
    EXPECT_EQ(repository.getUserStats("u1"), (UserStats{1, 2}));
}

TEST_F(UserStatsRepositoryTest, WithoutASourceFolderItFailsAndLogs) {
    // Undoes the path set by the fixture's constructor.
    sourceFolders.clearSourceFolderPath();
    try {
        repository.getUserStats("u1");
        ADD_FAILURE() << "no error";
    } catch (const InvalidStateError& error) {
        EXPECT_EQ(error.message(), "Source folder not configured");
    }
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"[DEBUG] UserStatsRepositoryImpl: Error getting user stats"});
}

}  // namespace
}  // namespace quorvel::test
