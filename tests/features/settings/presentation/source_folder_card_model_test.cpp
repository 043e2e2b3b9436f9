/*
 * Checks the card that chooses, clears and copies the source folder. A fake user answers the
 * folder picker and the confirmation dialog the moment they are requested, so a test sets the
 * answers before it calls the card. The results are then compared in three places: the stored
 * setting, the card's own properties and the snack bars. Where nothing should change, the test
 * lets events run for a while first.
 */
#include "src/features/settings/presentation/source_folder_card_model.hpp"

#include <QSignalSpy>
#include <QUrl>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Style = SnackBarController::Style;

// The user's side of the window: answers the folder picker and the confirmation dialog as the test says.
class FakeUser : public QObject {
  public:
    explicit FakeUser(AppServices& services) : _services(services) {
        // Each request carries an id that the answer must give back. With this as the context
        // object, the connection ends with the fake user.
        connect(services.folderPicker(), &FolderPickerController::pickRequested, this, [this](int id) {
            ++pickerOpenings;
            if (chosenFolder) {
                _services.folderPicker()->complete(id, *chosenFolder);
            } else {
                _services.folderPicker()->cancel(id);
            }
        });
        connect(services.dialogs(), &CommonDialogController::confirmationRequested, this,
                [this](int id, const QString& title, const QString& message, const QString& confirm,
                       const QString& dismiss) {
                    confirmations.push_back({title, message, confirm, dismiss});
                    // Keeps the id instead of answering, so that a test can do something while the
                    // dialog is open and complete it afterwards.
                    if (answerLater) {
                        pendingConfirmation = id;
                    } else {
                        _services.dialogs()->complete(id, confirmAnswer);
                    }
                });
    }

    // Left empty, it means that the user cancels the picker.
    std::optional<QUrl> chosenFolder;
    bool confirmAnswer{false};
    bool answerLater{false};
    // 0 stands for no confirmation waiting; a test checks for another value before it uses the id.
    int pendingConfirmation{0};
    int pickerOpenings{0};
    std::vector<QStringList> confirmations;

  private:
    AppServices& _services;
};

class SourceFolderCardModelTest : public ::testing::Test {
  protected:
    // Each call builds a new environment, so snack bars and clipboard start empty again in a test
    // that calls it twice. An empty stored value means that no folder was chosen yet.
    void makeCard(std::optional<std::string> stored) {
        environment = std::make_unique<UiTestEnvironment>(std::move(stored));
        user = std::make_unique<FakeUser>(*environment->services);
        card = std::make_unique<SourceFolderCardModel>();
        card->setServices(environment->services.get());
        // The card reads the stored path asynchronously; this lets the value arrive before the
        // test goes on.
        processEventsFor(50ms);
    }

    // The card is destroyed first and the environment last, since both the card and the fake user
    // work on its services.
    std::unique_ptr<UiTestEnvironment> environment;
    std::unique_ptr<FakeUser> user;
    std::unique_ptr<SourceFolderCardModel> card;
};

TEST_F(SourceFolderCardModelTest, ShowsItsTwoStates) {
    makeCard(std::nullopt);
    EXPECT_FALSE(card->hasSourceFolder());
    EXPECT_EQ(card->selectButtonText(), QStringLiteral("Sélectionner un dossier"));

    makeCard("/srv/photos/Cabinet");
    EXPECT_TRUE(card->hasSourceFolder());
    EXPECT_EQ(card->sourceFolderPath(), QStringLiteral("/srv/photos/Cabinet"));
    EXPECT_EQ(card->selectButtonText(), QStringLiteral("Changer de dossier"));
}

TEST_F(SourceFolderCardModelTest, ChoosingAFolderStoresItsFullPathAndNamesItTwice) {
    makeCard(std::nullopt);
    user->chosenFolder = QUrl::fromLocalFile(QStringLiteral("/srv/Photos/Cabinet Dupont"));
    for (int time = 1; time <= 2; ++time) {  // the same folder again: stored and told again
        SCOPED_TRACE(time);
        card->selectFolder();
        // The number of snack bars tells the two rounds apart, as their texts are the same: round
        // 2 waits for a second one.
        ASSERT_TRUE(
            waitUntil([&] { return environment->snackBars.size() == static_cast<std::size_t>(time); }));
        EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), "/srv/Photos/Cabinet Dupont");
        EXPECT_EQ(card->sourceFolderPath(), QStringLiteral("/srv/Photos/Cabinet Dupont"));
        EXPECT_EQ(card->selectButtonText(), QStringLiteral("Changer de dossier"));
        EXPECT_EQ(environment->snackBars.back().text,
                  QStringLiteral("Dossier source défini : Cabinet Dupont"));
        EXPECT_EQ(environment->snackBars.back().style, Style::Primary);
    }
}

TEST_F(SourceFolderCardModelTest,
       WhileTheServerRunsAFolderAnotherProcessHoldsIsRefusedAndAFreeOneIsLockedFirst) {
    TempDir root;
    std::filesystem::create_directories(root / "served");
    std::filesystem::create_directories(root / "held");
    std::filesystem::create_directories(root / "free");
    makeCard((root / "served").string());
    environment->serverControl->start();
    // Another process holds this folder for the whole test, while this window's server runs on the
    // first one.
    const AnotherProcessHolding other(root / "held", {SourceFolderRole::headlessServer, 4242, testHostName});

    user->chosenFolder = QUrl::fromLocalFile(QString::fromStdString((root / "held").string()));
    card->selectFolder();
    ASSERT_TRUE(waitUntil([&] { return environment->snackBars.size() == 1; }));
    EXPECT_EQ(environment->snackBars[0].text,
              QStringLiteral("Dossier source déjà utilisé par le serveur sans fenêtre (processus 4242)"));
    EXPECT_EQ(environment->snackBars[0].style, Style::Error);
    EXPECT_EQ(environment->snackBars[0].durationMs, 5000);
    // A refused choice leaves both the stored path and the card on the folder being served.
    EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), (root / "served").string());
    EXPECT_EQ(card->sourceFolderPath(), QString::fromStdString((root / "served").string()));
    // The refusal is an expected outcome shown to the user, so it must not end up in the log as an
    // unhandled error.
    EXPECT_FALSE(environment->log.contains("Unhandled error"));

    user->chosenFolder = QUrl::fromLocalFile(QString::fromStdString((root / "free").string()));
    card->selectFolder();
    ASSERT_TRUE(waitUntil([&] { return environment->snackBars.size() == 2; }));
    EXPECT_EQ(environment->snackBars[1].text, QStringLiteral("Dossier source défini : free"));
    EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), (root / "free").string());
    EXPECT_TRUE(environment->folderLock.service.holds(root / "free"));  // the server now serves it, locked
    environment->serverControl->stop();
    // The lock belongs to the running server and goes when it stops, although the folder stays
    // chosen.
    EXPECT_FALSE(environment->folderLock.service.holds(root / "free"));
}

TEST_F(SourceFolderCardModelTest, CancellingThePickerChangesNothing) {
    makeCard("/srv/photos");
    card->selectFolder();
    processEventsFor(100ms);
    // Shows that the picker really opened, so the unchanged path is due to the cancel and not to a
    // press that did nothing.
    EXPECT_EQ(user->pickerOpenings, 1);
    EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), "/srv/photos");
    EXPECT_EQ(card->sourceFolderPath(), QStringLiteral("/srv/photos"));
    EXPECT_TRUE(environment->snackBars.empty());
}

TEST_F(SourceFolderCardModelTest, TheSnackBarNamesTheFolderByItsLastComponent) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Both kinds of separator count on every platform, and one at the end is dropped: "D:\" gives
    // "D:". "/" has no component left and stands for itself.
    for (const Case& c : {Case{"D:\\Photos\\Cabinet", "Cabinet"}, Case{"/home/dr/Cabinet", "Cabinet"},
                          Case{"/home/dr/Cabinet/", "Cabinet"}, Case{"D:\\", "D:"}, Case{"/", "/"},
                          Case{"Cabinet", "Cabinet"}, Case{"\\\\serveur\\partage\\Photos", "Photos"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SourceFolderCardModel::folderName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name));
    }
}

TEST_F(SourceFolderCardModelTest, ClearingAsksFirstAndTouchesNothingOnDisk) {
    TempDir folder;
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the card starts.
    std::ofstream(folder / "photo.jpg") << "jpeg";
    makeCard(folder.path().string());
    user->confirmAnswer = true;
    card->clearFolder();
    ASSERT_TRUE(waitUntil([&] { return !card->hasSourceFolder(); }));
    ASSERT_EQ(user->confirmations.size(), 1U);
    EXPECT_EQ(
        user->confirmations[0],
        (QStringList{QStringLiteral("Supprimer le dossier source"),
                     QStringLiteral("Êtes-vous sûr de vouloir supprimer le dossier source sélectionné ?"),
                     QStringLiteral("Supprimer"), QStringLiteral("Annuler")}));
    // Clearing removes the setting altogether; it does not store an empty path.
    EXPECT_FALSE(environment->sourceFolder.getSourceFolderPath().has_value());
    EXPECT_EQ(card->selectButtonText(), QStringLiteral("Sélectionner un dossier"));
    ASSERT_EQ(environment->snackBars.size(), 1U);
    EXPECT_EQ(environment->snackBars[0].text, QStringLiteral("Dossier source supprimé"));
    EXPECT_EQ(environment->snackBars[0].style, Style::Standard);
    EXPECT_EQ(environment->snackBars[0].durationMs, 4000);
    EXPECT_TRUE(std::filesystem::exists(folder / "photo.jpg"));
}

TEST_F(SourceFolderCardModelTest, DismissingTheConfirmationKeepsTheFolder) {
    makeCard("/srv/photos");
    user->confirmAnswer = false;  // "Annuler", a press outside the dialog or Escape
    card->clearFolder();
    processEventsFor(100ms);
    // The question was asked once, so the folder was kept because of the answer.
    EXPECT_EQ(user->confirmations.size(), 1U);
    EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), "/srv/photos");
    EXPECT_TRUE(card->hasSourceFolder());
    EXPECT_TRUE(environment->snackBars.empty());
}

TEST_F(SourceFolderCardModelTest, ACardGoneWhileTheDialogIsOpenDoesNothingWithTheAnswer) {
    makeCard("/srv/photos");
    user->answerLater = true;
    card->clearFolder();
    // The request arrives during clearFolder itself, so its id is known here without waiting.
    ASSERT_NE(user->pendingConfirmation, 0);
    card.reset();
    // The answer is yes, yet the card that asked is gone: the folder must stay, and the late
    // answer must not reach the destroyed card.
    environment->services->dialogs()->complete(user->pendingConfirmation, true);
    processEventsFor(100ms);
    EXPECT_EQ(environment->sourceFolder.getSourceFolderPath(), "/srv/photos");
    EXPECT_TRUE(environment->snackBars.empty());
}

TEST_F(SourceFolderCardModelTest, CopyingPutsThePathOnTheClipboard) {
    makeCard("D:\\Photos\\Cabinet");
    card->copyPathToClipboard();
    EXPECT_EQ(environment->clipboard.text, QStringLiteral("D:\\Photos\\Cabinet"));
    ASSERT_EQ(environment->snackBars.size(), 1U);
    EXPECT_EQ(environment->snackBars[0].text, QStringLiteral("Chemin copié dans le presse-papier"));
    EXPECT_EQ(environment->snackBars[0].style, Style::Primary);

    // Without a folder there is nothing to copy: the clipboard is not touched, not even with an
    // empty text, and no snack bar claims a copy.
    makeCard(std::nullopt);
    card->copyPathToClipboard();
    EXPECT_EQ(environment->clipboard.setCount, 0);
    EXPECT_TRUE(environment->snackBars.empty());
}

TEST_F(SourceFolderCardModelTest, AFailedReadIsLoggedAndLeavesTheCardEmpty) {
    makeCard("/srv/photos");
    // Set after the first card has read its path, so only the second card's read fails. The first
    // keeps what it already shows.
    environment->sourceFolder.failing = true;  // a second card cannot read the setting
    SourceFolderCardModel second;
    second.setServices(environment->services.get());
    ASSERT_TRUE(waitUntil([&] { return environment->log.contains("Unhandled error"); }));
    EXPECT_FALSE(second.hasSourceFolder());
    EXPECT_TRUE(card->hasSourceFolder());
}

}  // namespace
}  // namespace quorvel::test
