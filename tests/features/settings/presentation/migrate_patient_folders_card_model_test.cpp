/*
 * Runs the patient folder migration from the card's button down to real folders in a temporary
 * source directory. The fixture answers the confirmation dialog by itself, so a test chooses
 * between confirming and declining through confirmAnswer and then checks folder names, snack bars
 * and the error box. Later tests hold a folder lock, a patient lock or the background lane to stop
 * the run at a known point, and release it to see the renaming go through.
 */
#include "src/features/settings/presentation/migrate_patient_folders_card_model.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Style = SnackBarController::Style;

class MigratePatientFoldersCardModelTest : public ::testing::Test {
  protected:
    MigratePatientFoldersCardModelTest() {
        // Records the four texts of the dialog and answers at once with confirmAnswer, so no test
        // has to operate a dialog. The connection must exist before startMigration() is called.
        QObject::connect(environment.services->dialogs(), &CommonDialogController::confirmationRequested,
                         environment.services.get(),
                         [this](int id, const QString& title, const QString& message, const QString& confirm,
                                const QString& dismiss) {
                             confirmations.push_back({title, message, confirm, dismiss});
                             environment.services->dialogs()->complete(id, confirmAnswer);
                         });
        card.setServices(environment.services.get());
    }

    // The names are pasted into the JSON without escaping, so they must not contain quotes or
    // backslashes.
    void addPatient(const std::string& folder, const std::string& first, const std::string& last) {
        writeFile(source / "user_u" / folder / "_patient_info.json",
                  R"({"firstName":")" + first + R"(","lastName":")" + last + R"("})");
    }

    // Starts, confirmed, and waits for the run's end.
    void migrate() {
        confirmAnswer = true;
        card.startMigration();
        // A failing ASSERT leaves this helper but not the calling test, which then goes on to its
        // own checks.
        ASSERT_TRUE(waitUntil([&] { return !card.migrating(); }));
    }

    // The order matters: source is derived from root, the environment is built from source, and
    // the card, which uses the environment, is destroyed first.
    TempDir root;
    fs::path source = root / "source";
    UiTestEnvironment environment{source.string()};
    bool confirmAnswer{false};
    std::vector<QStringList> confirmations;
    MigratePatientFoldersCardModel card;
};

TEST_F(MigratePatientFoldersCardModelTest, AsksFirstAndADeclineChangesNothing) {
    addPatient("patient_a", "Jean", "Dupont");
    card.startMigration();
    // confirmAnswer is still false here. The wait gives a run started in spite of the refusal time
    // to rename something.
    processEventsFor(100ms);
    ASSERT_EQ(confirmations.size(), 1U);
    EXPECT_EQ(
        confirmations[0],
        (QStringList{
            "Renommer les dossiers patients",
            "Cette opération va renommer tous les dossiers patients pour inclure le nom du patient. Les "
            "dossiers existants seront mis à jour même s'ils ont déjà le nom. Cette opération peut "
            "prendre du temps selon le nombre de patients.",
            "Renommer", "Annuler"}));
    EXPECT_FALSE(card.migrating());
    EXPECT_TRUE(fs::exists(source / "user_u" / "patient_a"));
    EXPECT_TRUE(environment.snackBars.empty());
}

TEST_F(MigratePatientFoldersCardModelTest, ReportsTheFoldersRenamedThenThatAllAreUpToDate) {
    addPatient("patient_a", "Jean", "Dupont");
    // This folder already carries the patient's name, so it is not counted: of two folders, one is
    // reported as renamed.
    addPatient("Marie Curie patient_b", "Marie", "Curie");
    migrate();
    EXPECT_TRUE(fs::exists(source / "user_u" / "Jean Dupont patient_a"));
    ASSERT_EQ(environment.snackBars.size(), 1U);
    EXPECT_EQ(environment.snackBars[0].text, "Migration terminée : 1 dossier(s) renommé(s)");
    EXPECT_EQ(environment.snackBars[0].style, Style::Primary);
    // The second run finds nothing left to rename. That is a success with its own message, so it
    // appears in a snack bar and not in the error box.
    migrate();
    ASSERT_EQ(environment.snackBars.size(), 2U);
    EXPECT_EQ(environment.snackBars[1].text, "Aucun dossier à migrer (tous les dossiers sont déjà à jour)");
    EXPECT_TRUE(card.errorMessage().isEmpty());
}

TEST_F(MigratePatientFoldersCardModelTest, NoUserOrAFailureShowsTheErrorBoxUntilTheNextStart) {
    // The source has a folder, but its name does not mark it as a user's. Finding no user is shown
    // in the error box, unlike finding nothing to rename.
    fs::create_directories(source / "not a user");
    migrate();
    EXPECT_EQ(card.errorMessage(), "Aucun utilisateur trouvé dans le dossier source");
    EXPECT_TRUE(environment.snackBars.empty());

    // The source folder setting cannot be read now. The new error replaces the previous one in the
    // box.
    environment.sourceFolder.failing = true;
    migrate();
    EXPECT_EQ(card.errorMessage(), "preferences unreadable");

    environment.sourceFolder.failing = false;
    addPatient("patient_a", "Jean", "Dupont");
    // A run that succeeds leaves the box empty, so the earlier error does not linger.
    migrate();
    EXPECT_TRUE(card.errorMessage().isEmpty());
}

TEST_F(MigratePatientFoldersCardModelTest,
       RenamesBesideThisWindowsServerButNotWhileAnotherProcessHoldsTheFolder) {
    addPatient("patient_a", "Jean", "Dupont");
    {
        // Holds the source folder in the name of another process until the end of this block. The
        // expected message is made from its role and its process number, 4242.
        const AnotherProcessHolding tool(source, {SourceFolderRole::regenerationTool, 4242, testHostName});
        migrate();
        EXPECT_EQ(card.errorMessage(),
                  "Dossier source déjà utilisé par la régénération des images en ligne de commande "
                  "(processus 4242)");
        EXPECT_TRUE(fs::exists(source / "user_u" / "patient_a"));
        EXPECT_TRUE(environment.snackBars.empty());
    }
    environment.serverControl->start();  // this window's server: the same process shares the folder
    migrate();
    EXPECT_TRUE(card.errorMessage().isEmpty());
    EXPECT_TRUE(fs::exists(source / "user_u" / "Jean Dupont patient_a"));
    // The migration shared the server's hold, and ending the run must not release it.
    EXPECT_TRUE(environment.folderLock.service.holds(source));  // still the server's
}

TEST_F(MigratePatientFoldersCardModelTest, IsMigratingWhileTheFoldersAreRenamed) {
    addPatient("patient_a", "Jean", "Dupont");
    // An optional allows the guard to be released at a chosen moment with reset(). While it is
    // held, patient a's folder cannot be renamed, which keeps the run in progress.
    std::optional<PatientLocks::Guard> upload;
    upload.emplace(environment.patientLocks.forWriting(source / "user_u", "a"));  // a photo being written
    confirmAnswer = true;
    card.startMigration();
    ASSERT_TRUE(waitUntil([&] { return card.migrating(); }));
    card.startMigration();  // the button is disabled: no second run
    processEventsFor(100ms);
    EXPECT_TRUE(card.migrating());
    // One confirmation in total: the second start did not even ask, so it was turned away before
    // the dialog.
    EXPECT_EQ(confirmations.size(), 1U);
    upload.reset();
    ASSERT_TRUE(waitUntil([&] { return !card.migrating(); }));
    EXPECT_TRUE(fs::exists(source / "user_u" / "Jean Dupont patient_a"));
}

TEST_F(MigratePatientFoldersCardModelTest, TheRenamingWaitsForTheBackgroundLaneWhileRequestsGoOn) {
    addPatient("patient_a", "Jean", "Dupont");
    // As long as this hold lasts, work queued for the background lane cannot run.
    auto backgroundLane = environment.holdBackgroundLane();  // a regeneration, say
    confirmAnswer = true;
    card.startMigration();
    // Once the request lane is drained, a renaming queued there would have been done. The folder
    // still has its old name, so the work must be waiting elsewhere.
    environment.drainRequestLane();
    EXPECT_TRUE(card.migrating());
    EXPECT_TRUE(fs::exists(source / "user_u" / "patient_a"));  // not renamed on the request lane
    // Frees the lane, after which the waiting migration runs to its end.
    backgroundLane.reset();
    ASSERT_TRUE(waitUntil([&] { return !card.migrating(); }));
    EXPECT_TRUE(fs::exists(source / "user_u" / "Jean Dupont patient_a"));
}

}  // namespace
}  // namespace quorvel::test
