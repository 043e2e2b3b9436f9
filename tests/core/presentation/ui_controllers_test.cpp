// The window's shared dialogs and folder picker: requests go out as signals, answers come back to the
// caller while it exists.
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "src/core/presentation/common_dialog_controller.hpp"
#include "src/core/presentation/folder_picker_controller.hpp"

namespace quorvel::test {
namespace {

TEST(CommonDialogControllerTest, AConfirmationAnswersTrueOnlyForTheConfirmButton) {
    CommonDialogController dialogs;
    QObject caller;
    QSignalSpy requests(&dialogs, &CommonDialogController::confirmationRequested);
    std::vector<bool> answers;
    for (const bool confirmed : {true, false}) {
        dialogs.showConfirmationDialog(&caller, "Titre", "Message", "Supprimer",
                                       [&answers](bool answer) { answers.push_back(answer); });
        // The request is signalled before showConfirmationDialog() returns, so the spy's last
        // entry is this one. Its argument 0 is the id by which complete() finds the callback to
        // run.
        dialogs.complete(requests.last().at(0).toInt(), confirmed);
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    // Without a dismiss label, "Annuler".
    EXPECT_EQ(requests.last().at(4).toString(), QStringLiteral("Annuler"));
    // The signal's arguments are, in order, id, title, message, confirm label and dismiss label.
    EXPECT_EQ(requests.last().at(3).toString(), QStringLiteral("Supprimer"));
}

TEST(CommonDialogControllerTest, TheDismissLabelCanBeGiven) {
    CommonDialogController dialogs;
    QObject caller;
    QSignalSpy requests(&dialogs, &CommonDialogController::confirmationRequested);
    // The dismiss label comes after the callback, as the last parameter, which can be left out.
    dialogs.showConfirmationDialog(
        &caller, "Renommer les dossiers patients", "...", "Renommer", [](bool) {}, "Plus tard");
    EXPECT_EQ(requests.last().at(4).toString(), QStringLiteral("Plus tard"));
}

TEST(CommonDialogControllerTest, EachRequestIsAnsweredOnceAndOnlyWhileItsCallerExists) {
    CommonDialogController dialogs;
    QSignalSpy requests(&dialogs, &CommonDialogController::confirmationRequested);
    int answers = 0;
    auto gone = std::make_unique<QObject>();
    dialogs.showConfirmationDialog(gone.get(), "T", "M", "OK", [&answers](bool) { ++answers; });
    const int goneId = requests.last().at(0).toInt();
    // The caller goes while its request is still open. The late answer has to be dropped without a
    // call, since a callback may use what belonged to its caller.
    gone.reset();
    dialogs.complete(goneId, true);
    EXPECT_EQ(answers, 0);

    QObject caller;
    dialogs.showConfirmationDialog(&caller, "T", "M", "OK", [&answers](bool) { ++answers; });
    const int id = requests.last().at(0).toInt();
    dialogs.complete(id, true);
    // The first answer used the request up. Neither the repeat nor an id that was not handed out,
    // id + 100, runs a callback or throws, so the count stays at 1.
    dialogs.complete(id, true);
    dialogs.complete(id + 100, true);
    EXPECT_EQ(answers, 1);
}

TEST(CommonDialogControllerTest, AnInformationCompletesOnceClosed) {
    CommonDialogController dialogs;
    QObject caller;
    QSignalSpy requests(&dialogs, &CommonDialogController::infoRequested);
    bool closed = false;
    dialogs.showInfoDialog(&caller, "Aucune image trouvée",
                           "Aucune image trouvée à régénérer dans le dossier source.",
                           [&closed] { closed = true; });
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.last().at(1).toString(), QStringLiteral("Aucune image trouvée"));
    EXPECT_FALSE(closed);
    // complete() serves both kinds of dialog. An information has no answer to give, so its
    // callback takes no argument and runs even with false.
    dialogs.complete(requests.last().at(0).toInt(), false);
    EXPECT_TRUE(closed);
}

TEST(FolderPickerControllerTest, GivesTheChosenFolderAsALocalPathOrNothingWhenCancelled) {
    FolderPickerController picker;
    QObject caller;
    QSignalSpy requests(&picker, &FolderPickerController::pickRequested);
    std::vector<std::optional<QString>> answers;
    // The three picks share this callback; the position in answers tells which pick an answer
    // belongs to.
    const auto remember = [&answers](const std::optional<QString>& folder) {
        answers.push_back(folder);
    };

    picker.pickFolder(&caller, remember);
    // The callback gets a decoded path and not URL text: the %20 comes back as a blank in
    // "/srv/Photos/Cabinet Dupont".
    picker.complete(requests.last().at(0).toInt(),
                    QUrl(QStringLiteral("file:///srv/Photos/Cabinet%20Dupont")));
    picker.pickFolder(&caller, remember);
    picker.cancel(requests.last().at(0).toInt());
    picker.pickFolder(&caller, remember);
    // A URL that is not a local file has no path on this computer, so it gives the same empty
    // answer as cancel().
    picker.complete(requests.last().at(0).toInt(), QUrl(QStringLiteral("https://example.invalid/folder")));

    // A cancelled or unusable pick still calls back, so three picks make three answers and no
    // caller is left waiting.
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_EQ(answers[0], QStringLiteral("/srv/Photos/Cabinet Dupont"));
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(answers[2], std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
