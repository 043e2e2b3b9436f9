/*
 * Drives the card that regenerates thumbnails and previews from the count of the photos, through
 * the confirmation, to the progress, the end or a cancel. The first fixture puts photos in a
 * temporary folder and stops the generation at a chosen photo with a gate; the second gives the
 * card a fake service whose progress streams the test feeds and closes itself. A run needs
 * startRegeneration, then the confirmationRequested signal, then completeConfirmation, in that
 * order. The count and the run report back later, so the tests wait for a visible result before
 * they check the rest.
 */
#include "src/features/settings/presentation/regenerate_images_card_model.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <condition_variable>

#include <gtest/gtest.h>

#include "tests/support/fake_regeneration_service.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = RegenerateImagesCardModel::Kind;
using Style = SnackBarController::Style;

class RegenerateImagesCardModelTest : public ::testing::Test {
  protected:
    RegenerateImagesCardModelTest() {
        // Each generation passes the gate first, so a test can stop a run at a given photo and
        // look at the card while it stands still.
        environment.imageProcessing.beforeGenerating = [this](const std::string&) {
            gate.enter();
        };
        // Answers an information dialog as soon as it is requested, so none stays open, and keeps
        // its title and message for the test to compare.
        QObject::connect(environment.services->dialogs(), &CommonDialogController::infoRequested,
                         environment.services.get(),
                         [this](int id, const QString& title, const QString& message) {
                             infos.push_back({title, message});
                             environment.services->dialogs()->complete(id, false);
                         });
        card = makeCard();
    }
    // Runs before the members are destroyed: a generation still held at the gate, as after a
    // failed assertion, is let go first.
    ~RegenerateImagesCardModelTest() override { gate.open(); }

    // Separate from the constructor so that a test can put a second card on the same services, as
    // when the page is opened again.
    std::unique_ptr<RegenerateImagesCardModel> makeCard() {
        auto model = std::make_unique<RegenerateImagesCardModel>();
        model->setServices(environment.services.get());
        return model;
    }

    // photos photos, the first withThumbnails of them with their thumbnail.
    void addPhotos(int photos, int withThumbnails = 0) {
        // The photos without a thumbnail are the last ones: addPhotos(8, 5) gives p0 to p4 a
        // thumbnail and leaves p5, p6 and p7 without.
        for (int i = 0; i < photos; ++i) {
            const fs::path path =
                source / "user_u" / "Anne patient_a" / "medias" / ("p" + std::to_string(i) + ".jpg");
            writeFile(path, "photo");
            if (i < withThumbnails) {
                // The path comes from the image processing itself, so the thumbnail lies where a
                // search for missing ones expects it.
                writeFile(environment.imageProcessing.getThumbnailPathFromMediaPath(path.string()), "old");
            }
        }
    }

    // Starts, and waits for the confirmation dialog's texts.
    QStringList askFor(Kind kind) {
        // The spy is there before the start, so the signal is caught however early it comes. The
        // result holds the title, the message and the check box label, or nothing at all if no
        // confirmation came in time.
        QSignalSpy asked(card.get(), &RegenerateImagesCardModel::confirmationRequested);
        card->startRegeneration(kind);
        if (!waitUntil([&] { return !asked.isEmpty(); })) {
            return {};
        }
        const auto arguments = asked.takeFirst();
        return {arguments[0].toString(), arguments[1].toString(), arguments[2].toString()};
    }

    // Looks through all the snack bars shown so far, not just the last, and compares the whole
    // text: "Régénération terminée" does not match a bar that also gives a count.
    bool snackBarShown(const QString& text, Style style = Style::Primary) {
        return waitUntil([&] {
            return std::any_of(
                environment.snackBars.begin(), environment.snackBars.end(),
                [&](const ShownSnackBar& shown) { return shown.text == text && shown.style == style; });
        });
    }

    // The order matters: source is built from root and environment from source. The card comes
    // last, so it is destroyed first, while the services it uses still exist.
    TempDir root;
    fs::path source = root / "source";
    UiTestEnvironment environment{source.string()};
    CountingGate gate;
    std::vector<QStringList> infos;
    std::unique_ptr<RegenerateImagesCardModel> card;
};

// The folder exists but is empty, which is not an error: the user gets an information dialog
// instead of a confirmation, and no run starts.
TEST_F(RegenerateImagesCardModelTest, WithoutPhotosTellsSoAndStartsNothing) {
    fs::create_directories(source);
    card->startRegeneration(Kind::Thumbnail);
    ASSERT_TRUE(waitUntil([&] { return !infos.empty(); }));
    EXPECT_EQ(infos[0], (QStringList{"Aucune image trouvée",
                                     "Aucune image trouvée à régénérer dans le dossier source."}));
    EXPECT_FALSE(card->running());
    EXPECT_TRUE(environment.imageProcessing.calls().empty());
}

// The setting cannot be read, so the count itself fails. The cause is appended to the text the
// user sees, and the card is idle again.
TEST_F(RegenerateImagesCardModelTest, AFailedCountIsASnackBarOnTheErrorColour) {
    environment.sourceFolder.failing = true;
    card->startRegeneration(Kind::Preview);
    EXPECT_TRUE(snackBarShown("Erreur lors du comptage des images : preferences unreadable", Style::Error));
    EXPECT_FALSE(card->running());
    EXPECT_TRUE(environment.log.contains("[DEBUG] RegenerationService: Error computing regeneration stats"));
}

TEST_F(RegenerateImagesCardModelTest, TheConfirmationNamesTheOutputsAndOffersTheMissingOnes) {
    // 120 photos less 113 with a thumbnail leave the 7 that the check box label offers.
    addPhotos(120, 113);
    EXPECT_EQ(
        askFor(Kind::Thumbnail),
        (QStringList{
            "Régénérer toutes les images",
            "Cette opération va régénérer toutes les miniatures pour 120 images. Cela peut prendre du temps.",
            "Traiter uniquement les 7 images sans miniatures"}));
    card->completeConfirmation(false, false);
    EXPECT_EQ(
        askFor(Kind::Preview)[1],
        "Cette opération va régénérer toutes les previews pour 120 images. Cela peut prendre du temps.");
    // The first argument is the user's consent and the second the check box. A ticked box without
    // consent must start nothing either.
    card->completeConfirmation(false, true);
    // Nothing is expected to happen, so there is nothing to wait for: this gives a run started by
    // mistake the time to show itself.
    processEventsFor(100ms);
    EXPECT_FALSE(card->running());
    EXPECT_TRUE(environment.imageProcessing.calls().empty());

    fs::remove_all(source / "user_u" / "Anne patient_a");
    addPhotos(3, 3);  // nothing missing: no check box
    EXPECT_EQ(askFor(Kind::Thumbnail)[2], "");
    EXPECT_EQ(RegenerateImagesCardModel::wordOf(RegenerationType::both), "miniatures et previews");
}

TEST_F(RegenerateImagesCardModelTest, ShowsTheProgressThenTheEnd) {
    addPhotos(8, 3);
    // The first photo passes and the second waits at the gate, so the progress stays at 1 of 8, or
    // 12.5%, while it is checked.
    gate.holdFrom(2);
    askFor(Kind::Thumbnail);
    card->completeConfirmation(true, false);
    // The card counts as running from the confirmation on, before any progress has arrived.
    EXPECT_TRUE(card->running());
    ASSERT_TRUE(waitUntil([&] { return card->hasProgress(); }));
    EXPECT_EQ(card->progressText(), "Progression : 1/8 images (12.5%)");
    EXPECT_DOUBLE_EQ(card->progressValue(), 0.125);
    gate.open();
    EXPECT_TRUE(snackBarShown("Régénération terminée : 8/8 images"));
    EXPECT_FALSE(card->running());
    // The box was not ticked, so the three photos that already had a thumbnail are generated again
    // too: 8 calls, not 5.
    EXPECT_EQ(environment.imageProcessing.calls().size(), 8U);
}

// With 5 of 8 thumbnails present, the total in the final text is the 3 photos left to do, not the
// 8 in the folder.
TEST_F(RegenerateImagesCardModelTest, TheCheckBoxLimitsTheRunToTheMissingPhotos) {
    addPhotos(8, 5);
    askFor(Kind::Thumbnail);
    card->completeConfirmation(true, true);
    EXPECT_TRUE(snackBarShown("Régénération terminée : 3/3 images"));
    EXPECT_EQ(environment.imageProcessing.calls().size(), 3U);
}

TEST_F(RegenerateImagesCardModelTest, CancelReportsTheProgressReachedAndReturnsToIdle) {
    addPhotos(8);
    // Three photos pass and the fourth waits, so the cancel comes at 3 of 8, or 37.5%, with one
    // photo in flight.
    gate.holdFrom(4);
    askFor(Kind::Preview);
    card->completeConfirmation(true, false);
    ASSERT_TRUE(waitUntil([&] { return card->progressText() == "Progression : 3/8 images (37.5%)"; }));
    card->cancelRegeneration();
    // The gate is still closed here: the end is told and the card is idle without waiting for the
    // photo in flight, which is therefore not in the count.
    EXPECT_TRUE(snackBarShown("Régénération terminée : 3/8 images"));
    EXPECT_FALSE(card->running());
    gate.open();  // the fourth photo is finished; no other starts
    ASSERT_TRUE(waitUntil([&] { return !card->hasProgress(); }));
    EXPECT_EQ(environment.imageProcessing.calls().size(), 4U);
    // A cancel is not an error and leaves no error text.
    EXPECT_TRUE(card->errorText().isEmpty());
}

TEST_F(RegenerateImagesCardModelTest, ARunErrorShowsItsTextThenTheEnd) {
    addPhotos(2);
    askFor(Kind::Thumbnail);
    // The folder goes after the count and before the confirmation, so the count succeeds and the
    // error comes from the run itself.
    fs::remove_all(source);
    card->completeConfirmation(true, false);
    ASSERT_TRUE(waitUntil([&] { return !card->errorText().isEmpty(); }));
    EXPECT_EQ(card->errorText(), "Bad state: Source folder does not exist");
    // The run ended before any progress, so the final text carries no count.
    EXPECT_TRUE(snackBarShown("Régénération terminée"));
    EXPECT_FALSE(card->running());
}

TEST_F(RegenerateImagesCardModelTest,
       RunsBesideThisWindowsServerButWritesNothingWhileAnotherProcessHoldsTheFolder) {
    addPhotos(2);
    {
        // The other process holds the folder only within this block, as the second half needs it
        // free. The count still works meanwhile, since askFor gets its confirmation; it is the run
        // that is refused.
        const AnotherProcessHolding tool(source, {SourceFolderRole::migrationTool, 4242, testHostName});
        askFor(Kind::Thumbnail);
        card->completeConfirmation(true, false);
        ASSERT_TRUE(waitUntil([&] { return !card->errorText().isEmpty(); }));
        EXPECT_EQ(card->errorText(),
                  "Dossier source déjà utilisé par le renommage des dossiers patients en ligne "
                  "de commande (processus 4242)");
        EXPECT_TRUE(snackBarShown("Régénération terminée"));
        EXPECT_TRUE(environment.imageProcessing.calls().empty());
    }
    environment.serverControl->start();  // this window's server: the same process shares the folder
    // Stops the run at its first photo, so that the server can be stopped in the middle of it.
    gate.holdFrom(1);
    askFor(Kind::Thumbnail);
    card->completeConfirmation(true, false);
    ASSERT_TRUE(gate.waitForWaiting(1));
    environment.serverControl->stop();  // the run still holds the folder
    EXPECT_TRUE(environment.folderLock.service.holds(source));
    gate.open();
    EXPECT_TRUE(snackBarShown("Régénération terminée : 2/2 images"));
    // The run gives the folder up at its end, perhaps a little after the snack bar, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return !environment.folderLock.service.holds(source); }));
}

TEST_F(RegenerateImagesCardModelTest, ACardMadeLaterStartsIdleWhileTheEarlierRunGoesOn) {
    addPhotos(4);
    gate.holdFrom(2);
    askFor(Kind::Thumbnail);
    card->completeConfirmation(true, false);
    ASSERT_TRUE(waitUntil([&] { return card->hasProgress(); }));
    // Destroying the card does not cancel its run: all 4 photos are still generated below. The new
    // card knows nothing of that run, and its end is not announced.
    card.reset();  // the settings page is closed
    card = makeCard();
    EXPECT_FALSE(card->running());
    EXPECT_FALSE(card->hasProgress());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return environment.imageProcessing.calls().size() == 4U; }));
    // Leaves time for a late end of the earlier run to reach the new card, which must ignore it.
    processEventsFor(50ms);
    EXPECT_FALSE(card->running());
    EXPECT_TRUE(environment.snackBars.empty());
}

TEST_F(RegenerateImagesCardModelTest, TheCountWaitsForTheBackgroundLaneWhileRequestsGoOn) {
    addPhotos(3);
    auto backgroundLane = environment.holdBackgroundLane();  // a long run of another card, say
    QSignalSpy asked(card.get(), &RegenerateImagesCardModel::confirmationRequested);
    card->startRegeneration(Kind::Thumbnail);
    // Once the request lane is empty, a count queued there would have been done, so the missing
    // signal shows that it waits on the background lane.
    environment.drainRequestLane();
    EXPECT_TRUE(asked.isEmpty());  // not counted on the request lane
    backgroundLane.reset();
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(
        asked.takeFirst()[1].toString(),
        "Cette opération va régénérer toutes les miniatures pour 3 images. Cela peut prendre du temps.");
}

// The card over a regeneration service whose runs and cancels end when the test says.
class RegenerateImagesCardRunsTest : public ::testing::Test {
  protected:
    RegenerateImagesCardRunsTest() {
        // The fake goes in before the card gets the services, so the card's runs reach it from the
        // start.
        environment.useRegenerationService(service);
        card.setServices(environment.services.get());
    }
    // Lets go a cancel that a test still holds, so that nothing is left waiting when the members
    // are destroyed.
    ~RegenerateImagesCardRunsTest() override { service.cancels.release(); }

    // Counted, confirmed: a run starts.
    void startRun() {
        // A failed ASSERT leaves only this helper and not the calling test, so service.runs() is
        // what tells a test that the run came.
        QSignalSpy asked(&card, &RegenerateImagesCardModel::confirmationRequested);
        card.startRegeneration(Kind::Thumbnail);
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
        card.completeConfirmation(true, false);
    }

    bool snackBarShown(const QString& text) {
        return waitUntil([&] {
            return std::any_of(environment.snackBars.begin(), environment.snackBars.end(),
                               [&](const ShownSnackBar& shown) { return shown.text == text; });
        });
    }

    // Members are destroyed in reverse order: the card first, then the environment, and the
    // service last, as both may still use it.
    FakeRegenerationService service;
    UiTestEnvironment environment;
    RegenerateImagesCardModel card;
};

TEST_F(RegenerateImagesCardRunsTest, ADoublePressStartsOneRun) {
    QSignalSpy asked(&card, &RegenerateImagesCardModel::confirmationRequested);
    card.startRegeneration(Kind::Thumbnail);
    // The second press comes while the first count is pending and is ignored, though it asks for
    // another kind. Below, a second confirmation and a start during the run are ignored as well.
    card.startRegeneration(Kind::Preview);
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    card.completeConfirmation(true, false);
    card.completeConfirmation(true, false);  // "Régénérer" pressed twice
    card.startRegeneration(Kind::Thumbnail);
    auto backgroundLane = environment.holdBackgroundLane();  // every count asked for has run by now
    backgroundLane.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(service.runs().size(), 1U);
    EXPECT_TRUE(card.running());
}

TEST_F(RegenerateImagesCardRunsTest, ALateEndOfACancelNeitherStopsNorHidesARunStartedSince) {
    // Separates the two ends of a cancel: the progress stream closes at once, while the cancel
    // call itself returns only on release. A second run fits in between.
    service.cancels.hold();  // the cancelled run's photos in flight take long
    startRun();
    ASSERT_EQ(service.runs().size(), 1U);
    service.runs()[0]->add(RegenerationProgressEntity::of(1, 8));
    ASSERT_TRUE(waitUntil([&] { return card.hasProgress(); }));
    card.cancelRegeneration();
    card.cancelRegeneration();  // "Annuler" pressed twice
    // The stream ends at once: the card is idle again and the user starts another run.
    EXPECT_TRUE(snackBarShown("Régénération terminée : 1/8 images"));
    EXPECT_FALSE(card.running());
    startRun();
    ASSERT_EQ(service.runs().size(), 2U);
    EXPECT_TRUE(card.running());

    service.cancels.release();  // the first run's cancel ends now
    // The one task that has ended is the first run's cancel. Its late end must leave the second
    // run's stream open and the card running.
    ASSERT_TRUE(waitUntil([&] { return environment.ownThreadTasksEnded == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.cancelCount(), 1);
    EXPECT_FALSE(service.runs()[1]->isClosed());
    EXPECT_TRUE(card.running());
    // The second run's progress must still reach the card: 2 of 8 shows as 25.0%.
    service.runs()[1]->add(RegenerationProgressEntity::of(2, 8));
    ASSERT_TRUE(waitUntil([&] { return card.progressText() == "Progression : 2/8 images (25.0%)"; }));
    service.runs()[1]->close();
    EXPECT_TRUE(snackBarShown("Régénération terminée : 2/8 images"));
    EXPECT_FALSE(card.running());
}

// Here the cancel is not held, so its end clears the progress and closes the stream with no other
// run in between.
TEST_F(RegenerateImagesCardRunsTest, TheEndOfACancelReturnsTheCardToIdle) {
    startRun();
    service.runs()[0]->add(RegenerationProgressEntity::of(3, 8));
    ASSERT_TRUE(waitUntil([&] { return card.hasProgress(); }));
    card.cancelRegeneration();
    ASSERT_TRUE(waitUntil([&] { return environment.ownThreadTasksEnded == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.running());
    EXPECT_FALSE(card.hasProgress());
    EXPECT_TRUE(service.runs()[0]->isClosed());
    // The next run is the card's as any other.
    startRun();
    ASSERT_EQ(service.runs().size(), 2U);
    EXPECT_TRUE(card.running());
}

}  // namespace
}  // namespace quorvel::test
