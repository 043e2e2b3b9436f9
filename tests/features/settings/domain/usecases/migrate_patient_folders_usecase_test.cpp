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

using ::testing::ElementsAre;

// Users and their migrations as the store tells them, without a folder of its own: the use case reaches
// the files only through the store.
class ScriptedPatientRepository final : public UnusedPatientRepository {
  public:
    std::vector<std::string> getAllUserIds() override { return userIds; }
    std::int64_t migratePatientFolders(const std::string& userId) override {
        migrated.push_back(userId);
        if (userId == "broken") {
            throw std::runtime_error("broken info file");
        }
        return 2;
    }

    std::vector<std::string> userIds;
    std::vector<std::string> migrated;
};

TEST(MigratePatientFoldersUseCaseTest, MigratesTheUsersTheStoreListsUserAfterUser) {
    TempDir source;  // empty: every user comes from the store
    FakeSourceFolderRepository sourceFolder(source.path().string());
    FakeLogRepository log;
    TestFolderLock folderLock(sourceFolder, log);
    ScriptedPatientRepository patients;
    MigratePatientFoldersUseCase migration(patients, log, folderLock.service);

    EXPECT_EQ(migration.execute(), std::nullopt);  // no user

    patients.userIds = {"a", "broken", "b"};
    EXPECT_THAT(migration.getAllUserIds(), ElementsAre("a", "broken", "b"));
    EXPECT_EQ(migration.execute(), 4);  // the broken user counts for nothing
    EXPECT_THAT(patients.migrated, ElementsAre("a", "broken", "b"));
    EXPECT_TRUE(log.contains("MigratePatientFoldersCard: Error migrating user broken"));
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
