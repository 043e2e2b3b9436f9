// The migration of patient folder names to the current form, by the patient store and across users.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"
#include "tests/features/api_server/data/repositories/patient_store_fixture.hpp"
#include "tests/support/source_folder_locks.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Runs the real patient store over folders laid out by hand. Each test then looks at the names
// left on disk and at the messages in the fake log, since the migration itself returns no more
// than a count.
class PatientFolderMigrationTest : public ::testing::Test, public PatientStoreFixture {
  protected:
    // Pastes both names into the JSON without escaping, so a quote or a backslash in a name would
    // give a broken file. Two empty names still give a valid file.
    static std::string names(const std::string& first, const std::string& last) {
        return R"({"firstName":")" + first + R"(","lastName":")" + last + R"("})";
    }
    // Lists plain files as well as folders, which is why "patient_f" shows up below. The listing
    // order of a directory is unspecified, so the names are sorted by byte, with capitals before
    // small letters.
    [[nodiscard]] std::vector<std::string> folders(const std::string& userId) const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(userFolder(userId))) {
            result.push_back(utf8Of(entry.path().filename()));
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // The message must match in full. With withError the entry must also carry an error text,
    // without it the error text must be empty.
    [[nodiscard]] bool logged(const std::string& message, bool withError) const {
        const auto entries = log.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.message == message && entry.errorText.empty() != withError;
        });
    }

    // Declared before the repository, whose constructor takes it. A test can take a lock from this
    // same object to hold the store back.
    PatientLocks patientLocks;
    PatientRepositoryImpl repository{sourceFolders, log, patientLocks};
};

TEST_F(PatientFolderMigrationTest, GivesFoldersTheNamesOfTheirFileOnceAndThenChangesNothing) {
    const fs::path old = makePatientFolder("u", "patient_a", names("Jean", "Dupont"));
    // Shows later that the content of a folder moves along with its new name.
    writeFile(old / "medias" / "x.jpg", "photo");
    makePatientFolder("u", "Jean Dupont patient_b", names("Marie", "Dupont"));  // names changed in the file
    makePatientFolder("u", "patient_c", names("", ""));                         // no names: already current
    makePatientFolder("u", "patient_d", "");                                    // no info file
    makePatientFolder("u", "Paul Martin patient_e", names("Paul", "Martin"));   // already current
    makePatientFolder("u", "not a patient", names("Zoe", "Zola"));
    writeFile(userFolder("u") / "patient_f", "a file, not a folder");

    // Counts the renamed folders alone, here patient_a and patient_b. The five other entries keep
    // their names and do not count.
    EXPECT_EQ(repository.migratePatientFolders("u"), 2);
    EXPECT_THAT(folders("u"),
                ElementsAre("Jean Dupont patient_a", "Marie Dupont patient_b", "Paul Martin patient_e",
                            "not a patient", "patient_c", "patient_d", "patient_f"));
    EXPECT_EQ(readFile(userFolder("u") / "Jean Dupont patient_a" / "medias" / "x.jpg"), "photo");
    EXPECT_TRUE(logged(
        R"(PatientRepositoryImpl: Migrated folder from "patient_a" to "Jean Dupont patient_a")", false));
    EXPECT_TRUE(logged(
        R"(PatientRepositoryImpl: Migrated folder from "Jean Dupont patient_b" to "Marie Dupont patient_b")",
        false));

    // Cleared so that the second run can be seen to log nothing: a folder with its current name is
    // passed over in silence.
    log.clear();
    EXPECT_EQ(repository.migratePatientFolders("u"), 0);
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(PatientFolderMigrationTest, NamesTooLongForAFolderNameAreShortenedAndTheFolderFoundAgain) {
    std::string longName;  // 150 é: 300 bytes
    for (int i = 0; i < 150; ++i) {
        longName += "\xC3\xA9";
    }
    makePatientFolder("u", "patient_a", names(longName, "Dupont"));
    // 122 é and " patient_a": 254 bytes, one more é would pass 255.
    const std::string shortened = longName.substr(0, 244) + " patient_a";

    EXPECT_EQ(repository.migratePatientFolders("u"), 1);
    EXPECT_THAT(folders("u"), ElementsAre(shortened));
    // The full name comes from the info file, not from the folder name, and the id is still found
    // because the shortening cuts the names and leaves the "patient_a" ending whole.
    EXPECT_EQ(repository.getPatientById("u", "a")->firstName, longName);
    EXPECT_EQ(repository.migratePatientFolders("u"), 0);  // the shortened name is the current one
}

TEST_F(PatientFolderMigrationTest, ANameTakenByAnotherFolderNeverLosesOrMergesEither) {
    makePatientFolder("u", "patient_a", names("Jean", "Dupont"));
    writeFile(userFolder("u") / "patient_a" / "medias" / "ours.jpg", "ours");
    // A copy of the folder under the new name, and an empty folder under another patient's new name.
    makePatientFolder("u", "Jean Dupont patient_a", names("Jean", "Dupont"));
    writeFile(userFolder("u") / "Jean Dupont patient_a" / "medias" / "theirs.jpg", "theirs");
    makePatientFolder("u", "patient_b", names("Marie", "Curie"));
    // An empty folder is the harder case, because a POSIX rename replaces an empty target folder
    // without an error.
    fs::create_directory(userFolder("u") / "Marie Curie patient_b");  // empty, no info file
    makePatientFolder("u", "patient_c", names("Paul", "Martin"));

    // Only patient_c is renamed. The two names already taken are logged as errors, but they
    // neither end the run nor count.
    EXPECT_EQ(repository.migratePatientFolders("u"), 1);
    EXPECT_THAT(folders("u"), ElementsAre("Jean Dupont patient_a", "Marie Curie patient_b",
                                          "Paul Martin patient_c", "patient_a", "patient_b"));
    EXPECT_EQ(readFile(userFolder("u") / "patient_a" / "medias" / "ours.jpg"), "ours");
    EXPECT_EQ(readFile(userFolder("u") / "Jean Dupont patient_a" / "medias" / "theirs.jpg"), "theirs");
    // Neither folder has received the other's photo, so nothing was merged.
    EXPECT_FALSE(fs::exists(userFolder("u") / "Jean Dupont patient_a" / "medias" / "ours.jpg"));
    EXPECT_TRUE(fs::exists(userFolder("u") / "patient_b" / "_patient_info.json"));
    EXPECT_TRUE(logged(R"(PatientRepositoryImpl: Error migrating folder "patient_a")", true));
    EXPECT_TRUE(logged(R"(PatientRepositoryImpl: Error migrating folder "patient_b")", true));
}

TEST_F(PatientFolderMigrationTest, ABrokenInfoFileEndsTheUsersRunAndIsRaised) {
    makePatientFolder("u", "patient_a", "{broken");
    // Unlike a name that is taken, an info file that cannot be parsed is raised to the caller
    // after it has been logged.
    EXPECT_ANY_THROW(repository.migratePatientFolders("u"));
    EXPECT_TRUE(logged("[DEBUG] PatientRepositoryImpl: Error in migratePatientFolders", true));
    EXPECT_THAT(folders("u"), ElementsAre("patient_a"));
}

TEST_F(PatientFolderMigrationTest, AMissingUserIsNothingToDoAndNoSourceFolderAnError) {
    EXPECT_EQ(repository.migratePatientFolders("nobody"), 0);
    // An id that would lead out of the source folder is treated like a user who does not exist:
    // the result is 0 and no error.
    EXPECT_EQ(repository.migratePatientFolders("../escape"), 0);
    sourceFolders.clearSourceFolderPath();
    try {
        repository.migratePatientFolders("u");
        ADD_FAILURE() << "no error";
    } catch (const InvalidStateError& error) {
        EXPECT_EQ(error.message(), "Source folder not configured");
    }
}

TEST_F(PatientFolderMigrationTest, WaitsForThePatientsWritersBeforeRenaming) {
    makePatientFolder("u", "patient_a", names("Jean", "Dupont"));
    // An optional, so that the test can release the lock before the end of the scope.
    std::optional<PatientLocks::Guard> writing;
    writing.emplace(patientLocks.forWriting(storagePath(userFolder("u")), "a"));  // as the store names it
    // No run can return -1, so this value means that the migration has not finished yet.
    std::atomic<std::int64_t> count{-1};
    std::thread migration([&] { count = repository.migratePatientFolders("u"); });
    // Gives the thread time to start and run into the lock, so that the next two checks look at a
    // migration that is really waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count, -1);
    EXPECT_THAT(folders("u"), ElementsAre("patient_a"));
    // The lock must go before the join, otherwise the test and the migration would wait for each
    // other forever.
    writing.reset();
    migration.join();
    EXPECT_EQ(count, 1);
    EXPECT_THAT(folders("u"), ElementsAre("Jean Dupont patient_a"));
}

TEST_F(PatientFolderMigrationTest, UsersAreTheFoldersNamedUserUnderscoreAnything) {
    // The id is whatever follows "user_", so "user_" alone gives the empty id and "user_b c" gives
    // "b c". "User_d" has a capital and "users" has no underscore, so neither names a user.
    for (const char* folder : {"user_a", "user_", "user_b c", "User_d", "users", "other"}) {
        fs::create_directories(source() / folder);
    }
    writeFile(source() / "user_file", "not a folder");
    TestFolderLock folderLock(sourceFolders, log);
    MigratePatientFoldersUseCase migration(repository, log, folderLock.service);
    EXPECT_THAT(repository.getAllUserIds(), UnorderedElementsAre("a", "", "b c"));
    EXPECT_THAT(migration.getAllUserIds(), UnorderedElementsAre("a", "", "b c"));

    // Two ways to have no users: no source folder set, and one set to a path that does not exist.
    for (const std::optional<std::string>& folder :
         {std::optional<std::string>(), std::optional<std::string>((temp / "missing").string())}) {
        InMemoryPreferences nonePreferences;
        SourceFolderRepositoryImpl none(nonePreferences);
        if (folder) {
            none.setSourceFolderPath(*folder);
        }
        PatientRepositoryImpl noneRepository{none, log, patientLocks};
        TestFolderLock noneLock(none, log);
        MigratePatientFoldersUseCase nothing(noneRepository, log, noneLock.service);
        EXPECT_THAT(noneRepository.getAllUserIds(), IsEmpty());
        // With no user to go through, the result is nullopt rather than 0. A run that had users
        // but renamed nothing gives 0, as the last check of the next test shows.
        EXPECT_EQ(nothing.execute(), std::nullopt);
    }
}

TEST_F(PatientFolderMigrationTest, EveryUserInTurnAndABrokenOneCountsForNothing) {
    makePatientFolder("a", "patient_1", "{broken");
    makePatientFolder("b", "patient_2", names("Jean", "Dupont"));
    makePatientFolder("b", "patient_3", names("Marie", "Curie"));
    TestFolderLock folderLock(sourceFolders, log);
    MigratePatientFoldersUseCase migration(repository, log, folderLock.service);

    // User a fails and adds nothing, while both folders of user b are still renamed, so the total
    // is 2.
    EXPECT_EQ(migration.execute(), 2);
    EXPECT_THAT(folders("b"), ElementsAre("Jean Dupont patient_2", "Marie Curie patient_3"));
    // The failure of user a is logged twice, by the store as it raises the error and by the use
    // case as it catches it and goes on.
    EXPECT_TRUE(logged("[DEBUG] PatientRepositoryImpl: Error in migratePatientFolders", true));
    EXPECT_TRUE(logged("MigratePatientFoldersCard: Error migrating user a", true));
    // This prefix is not the same as the one of the error above, and both are compared letter for
    // letter.
    EXPECT_TRUE(logged("MigratedPatientFoldersCard: Migrated 2 folders for user b", false));
    // User b is current by now and user a is still broken, so the run gives 0.
    EXPECT_EQ(migration.execute(), 0);
}

}  // namespace
}  // namespace quorvel::test
