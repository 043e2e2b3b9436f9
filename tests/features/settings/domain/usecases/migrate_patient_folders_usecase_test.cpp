#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unused_store_repositories.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

TEST(MigratePatientFoldersUseCaseTest, UsersAreTheFoldersNamedUserUnderscoreAnything) {
    TempDir root;
    for (const char* folder : {"user_a", "user_", "user_b c", "User_d", "users", "other"}) {
        fs::create_directories(root / "source" / folder);
    }
    writeFile(root / "source" / "user_file", "not a folder");
    FakeSourceFolderRepository sourceFolder((root / "source").string());
    UnusedPatientRepository patients;
    FakeLogRepository log;
    TestFolderLock folderLock(sourceFolder, log);
    MigratePatientFoldersUseCase migration(sourceFolder, patients, log, folderLock.service);
    EXPECT_THAT(migration.getAllUserIds(), UnorderedElementsAre("a", "", "b c"));

    for (const std::optional<std::string>& folder :
         {std::optional<std::string>(), std::optional<std::string>((root / "missing").string())}) {
        FakeSourceFolderRepository none(folder);
        TestFolderLock noneLock(none, log);
        MigratePatientFoldersUseCase nothing(none, patients, log, noneLock.service);
        EXPECT_TRUE(nothing.getAllUserIds().empty());
        EXPECT_EQ(nothing.execute(), std::nullopt);
    }
}

TEST(MigratePatientFoldersUseCaseTest, TellsTheThreeOutcomes) {
    EXPECT_EQ(MigratePatientFoldersUseCase::outcomeText(std::nullopt),
              "Aucun utilisateur trouvé dans le dossier source");
    EXPECT_EQ(MigratePatientFoldersUseCase::outcomeText(0),
              "Aucun dossier à migrer (tous les dossiers sont déjà à jour)");
    EXPECT_EQ(MigratePatientFoldersUseCase::outcomeText(3), "Migration terminée : 3 dossier(s) renommé(s)");
}

}  // namespace
}  // namespace quorvel::test
