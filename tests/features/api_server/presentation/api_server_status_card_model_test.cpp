/*
 * Drives the status card's model against a test environment with a server, an automatic start
 * state, network interfaces and a list of the snack bars shown. Changes reach the card later, from
 * the server's thread or the work pool, so a test acts, waits until the card shows the change, and
 * then compares status, texts and flags. Where something must not happen there is no condition to
 * wait for, and events are processed for a fixed time instead. Tests that need a taken port or a
 * source folder build a second environment beside the fixture's.
 */
#include "src/features/api_server/presentation/api_server_status_card_model.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/support/port_taker.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using Status = ApiServerStatusCardModel::Status;
using namespace std::chrono_literals;

class ApiServerStatusCardModelTest : public ::testing::Test {
  protected:
    // A card over the environment, once its first status has arrived and its addresses are listed.
    std::unique_ptr<ApiServerStatusCardModel> makeCard(UiTestEnvironment& environment) {
        auto card = std::make_unique<ApiServerStatusCardModel>();
        card->setServices(environment.services.get());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns the card.
        EXPECT_TRUE(waitUntil([&] { return card->isRunning() == environment.server->isRunning(); }));
        // A fixed time and not a condition, because an empty address list is a valid result in
        // several tests and could not be told from a listing still under way.
        processEventsFor(50ms);  // the address listing
        return card;
    }

    // Cards are locals of the test bodies, so they are destroyed before this member and the
    // services they were given outlive them.
    UiTestEnvironment environment;
};

TEST_F(ApiServerStatusCardModelTest, ShowsTheStoppedServerWithItsTexts) {
    const auto card = makeCard(environment);
    EXPECT_EQ(card->status(), Status::Stopped);
    EXPECT_EQ(card->statusText(), QStringLiteral("Serveur arrêté"));
    EXPECT_FALSE(card->isBusy());
}

TEST_F(ApiServerStatusCardModelTest, FollowsTheServerStartedAndStoppedElsewhere) {
    const auto card = makeCard(environment);
    QSignalSpy changes(card.get(), &ApiServerStatusCardModel::stateChanged);
    environment.server->start();  // the server announces on its own thread
    ASSERT_TRUE(waitUntil([&] { return card->isRunning(); }));
    EXPECT_EQ(card->status(), Status::Running);
    EXPECT_EQ(card->statusText(), QStringLiteral("Serveur démarré"));
    environment.server->stop();
    ASSERT_TRUE(waitUntil([&] { return !card->isRunning(); }));
    EXPECT_EQ(card->statusText(), QStringLiteral("Serveur arrêté"));
    // One signal for the start and one for the stop. The spy is created after makeCard, so what
    // the card announced while being set up is not counted.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ApiServerStatusCardModelTest, TheAutomaticStartShowsWhateverTheRunningState) {
    const auto card = makeCard(environment);
    // The order matters: the first pass needs the stopped server, the second starts it, and
    // nothing in the loop stops it again.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        if (running) {
            environment.server->start();
            ASSERT_TRUE(waitUntil([&] { return card->isRunning(); }));
        }
        environment.autoStart.setAutoStarting(true);
        ASSERT_TRUE(waitUntil([&] { return card->isAutoStarting(); }));
        EXPECT_EQ(card->status(), Status::Starting);
        EXPECT_EQ(card->statusText(), QStringLiteral("Démarrage en cours..."));
        // Busy covers more than the card's own toggle: here it is true while isToggling stays
        // false, because the start was not asked for from the card.
        EXPECT_TRUE(card->isBusy());  // the QR button is disabled
        EXPECT_FALSE(card->isToggling());
        environment.autoStart.setAutoStarting(false);
        ASSERT_TRUE(waitUntil([&] { return !card->isAutoStarting(); }));
    }
}

TEST_F(ApiServerStatusCardModelTest, ACardCreatedDuringTheAutomaticStartShowsItAtOnce) {
    // Set before the card exists, so the card has to pick up a state already in force and cannot
    // rely on seeing it change.
    environment.autoStart.setAutoStarting(true);
    const auto card = makeCard(environment);
    EXPECT_TRUE(waitUntil([&] { return card->status() == Status::Starting; }));
}

TEST_F(ApiServerStatusCardModelTest, StartAndStopFromTheCard) {
    const auto card = makeCard(environment);
    QSignalSpy changes(card.get(), &ApiServerStatusCardModel::stateChanged);
    card->toggleServer();
    // Checked with no event processed since the call, so the flag has to be set inside
    // toggleServer itself. Otherwise a second click could get in before the buttons are disabled.
    EXPECT_TRUE(card->isToggling());  // both buttons disabled at once
    EXPECT_TRUE(card->isBusy());
    ASSERT_TRUE(waitUntil([&] { return !card->isToggling(); }));
    EXPECT_TRUE(environment.server->isRunning());
    // The end of the toggle and the running status are waited for separately: the first may show
    // on the card before the second.
    EXPECT_TRUE(waitUntil([&] { return card->isRunning(); }));

    card->toggleServer();
    ASSERT_TRUE(waitUntil([&] { return !card->isToggling() && !card->isRunning(); }));
    EXPECT_FALSE(environment.server->isRunning());
    EXPECT_TRUE(environment.snackBars.empty());
}

TEST_F(ApiServerStatusCardModelTest, StartingBeforeTheFirstStatusArrivedStartsTheServer) {
    // Built by hand because makeCard processes events, which would deliver the very status this
    // test needs to be still pending.
    ApiServerStatusCardModel card;
    card.setServices(environment.services.get());
    card.toggleServer();  // the first status is still queued
    ASSERT_TRUE(waitUntil([&] { return !card.isToggling(); }));
    EXPECT_TRUE(environment.server->isRunning());
}

TEST_F(ApiServerStatusCardModelTest, AStartThatFailsShowsItsTextForFiveSecondsAndEnablesTheButtonsAgain) {
    // Declared before the environment, so the port stays taken until the environment is gone.
    PortTaker taker;
    UiTestEnvironment taken(std::nullopt, taker.port());
    const auto card = makeCard(taken);
    card->toggleServer();
    ASSERT_TRUE(waitUntil([&] { return !card->isToggling(); }));
    EXPECT_FALSE(taken.server->isRunning());
    EXPECT_EQ(card->status(), Status::Stopped);
    // Fatal on purpose: the lines below index the first element, which must exist.
    ASSERT_EQ(taken.snackBars.size(), 1U);
    EXPECT_TRUE(taken.snackBars[0].text.contains(QStringLiteral("in use")))
        << taken.snackBars[0].text.toStdString();
    EXPECT_EQ(taken.snackBars[0].style, SnackBarController::Style::Error);
    EXPECT_EQ(taken.snackBars[0].durationMs, 5000);
}

TEST_F(ApiServerStatusCardModelTest, AFolderAnotherProcessHoldsIsNotServedAndTheSnackBarNamesThatProcess) {
    TempDir photos;
    UiTestEnvironment served(photos.path().string());
    const auto card = makeCard(served);
    {
        // Holds the folder until the end of this block. The process number given here, 4242, is
        // the one the snack bar has to name.
        const AnotherProcessHolding window(photos.path(), {SourceFolderRole::window, 4242, testHostName});
        card->toggleServer();
        ASSERT_TRUE(waitUntil([&] { return !card->isToggling(); }));
        EXPECT_FALSE(served.server->isRunning());
        EXPECT_EQ(card->status(), Status::Stopped);
        ASSERT_EQ(served.snackBars.size(), 1U);
        EXPECT_EQ(
            served.snackBars[0].text,
            QStringLiteral(
                "Dossier source déjà utilisé par une autre fenêtre de Quorvel Serveur (processus 4242)"));
        EXPECT_EQ(served.snackBars[0].style, SnackBarController::Style::Error);
        EXPECT_EQ(served.snackBars[0].durationMs, 5000);
    }
    // Once the other one has let go, the start takes the folder; the stop lets it go.
    card->toggleServer();
    ASSERT_TRUE(waitUntil([&] { return !card->isToggling() && card->isRunning(); }));
    // The lock follows the server's running time: held after the start, released after the stop.
    EXPECT_TRUE(served.folderLock.service.holds(photos.path()));
    card->toggleServer();
    ASSERT_TRUE(waitUntil([&] { return !card->isToggling() && !card->isRunning(); }));
    EXPECT_FALSE(served.folderLock.service.holds(photos.path()));
    // Still the one from the refused start: the successful start and the stop added none.
    EXPECT_EQ(served.snackBars.size(), 1U);
}

TEST_F(ApiServerStatusCardModelTest, ACardGoneBeforeTheStartEndsReceivesNothing) {
    PortTaker taker;
    UiTestEnvironment taken(std::nullopt, taker.port());
    auto card = makeCard(taken);
    card->toggleServer();
    // Destroyed straight after the toggle, before any event is processed, so the result of the
    // start finds no card to report to.
    card.reset();
    processEventsFor(300ms);  // the start fails meanwhile on the work pool
    EXPECT_TRUE(taken.snackBars.empty());
    EXPECT_FALSE(taken.log.contains("Unhandled error"));
}

TEST_F(ApiServerStatusCardModelTest, TheQrCodeHoldsTheLocalAddressesAndThePort) {
    environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"192.168.1.20", "8.8.8.8"}),
                             FakeNetworkInterfaces::ipv4Interface("wlan0", {"10.0.0.7"})});
    const auto card = makeCard(environment);
    ASSERT_TRUE(waitUntil([&] { return card->localIps().size() == 2; }));
    EXPECT_EQ(card->localIps(), (QStringList{"192.168.1.20", "10.0.0.7"}));
    const Json payload = Json::parse(card->qrPayload().toStdString());
    EXPECT_EQ(payload["ips"], (Json{"192.168.1.20", "10.0.0.7"}));
    // The server is not started in this test, so the payload must carry the port even while it is
    // stopped.
    EXPECT_EQ(payload["port"], environment.server->port());

    QSignalSpy opened(card.get(), &ApiServerStatusCardModel::qrCodeDialogRequested);
    card->showQrCodeDialog();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(environment.snackBars.empty());
}

TEST_F(ApiServerStatusCardModelTest, WithoutALocalAddressTheQrButtonOnlySaysSoForFourSeconds) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        // Both passes share the fixture's environment, so the first pass's snack bar has to go for
        // the count of one to hold in the second.
        environment.snackBars.clear();
        // One public and one loopback address: neither counts as local, so the first pass ends
        // with an empty list although the listing works. In the second pass the listing itself
        // fails, and the user must see the same text.
        environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"8.8.8.8", "127.0.0.1"})});
        environment.network.setFailing(failing);
        const auto card = makeCard(environment);
        QSignalSpy opened(card.get(), &ApiServerStatusCardModel::qrCodeDialogRequested);
        card->showQrCodeDialog();
        EXPECT_EQ(opened.count(), 0);
        ASSERT_EQ(environment.snackBars.size(), 1U);
        EXPECT_EQ(environment.snackBars[0].text, QStringLiteral("Aucune adresse IP disponible"));
        EXPECT_EQ(environment.snackBars[0].style, SnackBarController::Style::Standard);
        EXPECT_EQ(environment.snackBars[0].durationMs, 4000);
    }
}

TEST_F(ApiServerStatusCardModelTest, TheAddressesAreListedOnceWhenTheCardIsCreated) {
    environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"192.168.1.20"})});
    const auto card = makeCard(environment);
    ASSERT_TRUE(waitUntil([&] { return card->localIps().size() == 1; }));
    environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"10.0.0.9"})});
    environment.server->start();
    ASSERT_TRUE(waitUntil([&] { return card->isRunning(); }));
    // Leaves time for a listing set off by the start to arrive; without it the check below could
    // pass too early.
    processEventsFor(50ms);
    EXPECT_EQ(card->localIps(), QStringList{"192.168.1.20"});
}

}  // namespace
}  // namespace quorvel::test
