/*
 * Hands made-up outcomes of update checks to a fake framework and looks at the dialogs that
 * follow. An outcome given to tell() ends up as a signal of the dialog controller, where
 * DialogRecorder notes the texts and answers at once in the user's place. The dialog may come
 * later than tell() returns, so the tests wait until one is recorded. Outcomes of background
 * checks must bring up none.
 */
#include "src/core/presentation/update_check_dialogs.hpp"

#include <gtest/gtest.h>

#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Result = UpdateCheckOutcome::Result;

// The dialogs the window was asked to show, answered as the test says.
class DialogRecorder : public QObject {
  public:
    struct Shown {
        QString title;
        QString message;
        QString confirm;  // empty for an information dialog
        QString dismiss;
    };

    explicit DialogRecorder(CommonDialogController& dialogs) {
        connect(&dialogs, &CommonDialogController::confirmationRequested, this,
                [this, &dialogs](int id, const QString& title, const QString& message, const QString& confirm,
                                 const QString& dismiss) {
                    // Noted before the answer, because complete() runs the callback at once and a
                    // dialog opened from there has to come after this one in the list.
                    shown.push_back({title, message, confirm, dismiss});
                    dialogs.complete(id, confirmAnswer);
                });
        connect(&dialogs, &CommonDialogController::infoRequested, this,
                [this, &dialogs](int id, const QString& title, const QString& message) {
                    // With no buttons to name, the last two texts stay empty, which is how a test
                    // tells an information from a confirmation.
                    shown.push_back({title, message, {}, {}});
                    dialogs.complete(id, false);
                });
    }

    // Read when a request arrives, so a test sets it before tell().
    bool confirmAnswer{false};
    std::vector<Shown> shown;
};

class UpdateCheckDialogsTest : public ::testing::Test {
  protected:
    // The new version and its link are filled in only when there is an update. A failed outcome
    // gets no error here; the test that needs one adds it.
    UpdateCheckOutcome outcome(Result result, bool inBackground = false) {
        UpdateCheckOutcome o;
        o.inBackground = inBackground;
        o.result = result;
        o.runningVersion = "1.4.0+27";
        if (result == Result::updateAvailable) {
            o.latestVersion = "1.5.0+30";
            o.downloadUrl = "https://downloads.example.com/quorvel-1.5.0.exe";
        }
        return o;
    }

    UiTestEnvironment environment;
    // Declared after environment, whose dialog controller it connects to. Members are destroyed in
    // reverse order, so the recorder goes first and its handlers do not outlive what they refer
    // to.
    DialogRecorder user{*environment.services->dialogs()};
};

TEST_F(UpdateCheckDialogsTest, AnUpdateIsOfferedAndItsPageOpensOnlyWhenAskedFor) {
    // Declining has to come first: the fake's calls add up over both rounds, so the expected count
    // of "open" is 0, then 1. The other way round, the declined round would still find the 1 from
    // before.
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download);
        user.shown.clear();
        user.confirmAnswer = download;
        environment.updateFramework.tell(outcome(Result::updateAvailable));
        ASSERT_TRUE(waitUntil([&] { return !user.shown.empty(); }));
        EXPECT_EQ(user.shown[0].title, QStringLiteral("Mise à jour disponible"));
        EXPECT_EQ(
            user.shown[0].message,
            QStringLiteral("La version 1.5.0+30 est disponible (vous utilisez la version 1.4.0+27). Sa page "
                           "de téléchargement s'ouvre dans votre navigateur."));
        EXPECT_EQ(user.shown[0].confirm, QStringLiteral("Télécharger"));
        EXPECT_EQ(user.shown[0].dismiss, QStringLiteral("Plus tard"));
        // The recorder answers inside the signal that fills shown, so once the dialog has been
        // seen the choice has been made too.
        EXPECT_EQ(
            environment.updateFramework.count({"open", "https://downloads.example.com/quorvel-1.5.0.exe"}),
            download ? 1 : 0);
    }
}

TEST_F(UpdateCheckDialogsTest, UpToDateIsSaid) {
    environment.updateFramework.tell(outcome(Result::upToDate));
    ASSERT_TRUE(waitUntil([&] { return !user.shown.empty(); }));
    EXPECT_EQ(user.shown[0].title, QStringLiteral("Aucune mise à jour"));
    EXPECT_EQ(user.shown[0].message, QStringLiteral("Vous utilisez la dernière version (1.4.0+27)."));
    EXPECT_TRUE(user.shown[0].confirm.isEmpty());
}

TEST_F(UpdateCheckDialogsTest, AFailedCheckIsExplainedInFrench) {
    struct Case {
        UpdateCheckError::Kind kind;
        const char* message;
    };
    const char* unreachable =
        "Le serveur des mises à jour n'a pas pu être joint. Vérifiez la connexion Internet "
        "de cet ordinateur, puis réessayez.";
    const char* unreadable =
        "La liste des versions reçue du serveur des mises à jour est illisible. Réessayez "
        "plus tard.";
    // Four kinds of error, three texts: a list that is too large and one that is invalid read the
    // same to the user.
    for (const Case& c : {Case{UpdateCheckError::Kind::unreachable, unreachable},
                          Case{UpdateCheckError::Kind::timedOut,
                               "Le serveur des mises à jour n'a pas répondu à temps. Réessayez dans quelques "
                               "minutes."},
                          Case{UpdateCheckError::Kind::tooLarge, unreadable},
                          Case{UpdateCheckError::Kind::invalidFeed, unreadable}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // An entry left from the round before would end the wait at once, and its old text would
        // be compared.
        user.shown.clear();
        UpdateCheckOutcome failed = outcome(Result::failed);
        // The exception's own text must not reach the dialog; comparing the full message below
        // rules that out.
        failed.error = std::make_exception_ptr(UpdateCheckError(c.kind, "in English, for the log"));
        environment.updateFramework.tell(failed);
        ASSERT_TRUE(waitUntil([&] { return !user.shown.empty(); }));
        EXPECT_EQ(user.shown[0].title, QStringLiteral("Vérification impossible"));
        EXPECT_EQ(user.shown[0].message, QString::fromUtf8(c.message));
    }
}

TEST_F(UpdateCheckDialogsTest, BackgroundChecksAreNotShown) {
    for (const Result result : {Result::updateAvailable, Result::upToDate, Result::failed}) {
        environment.updateFramework.tell(outcome(result, true));
    }
    // There is no event to wait for when nothing is to happen, so events run for a fixed time in
    // which a wrong dialog would come up.
    processEventsFor(100ms);
    EXPECT_TRUE(user.shown.empty());
}

}  // namespace
}  // namespace quorvel::test
