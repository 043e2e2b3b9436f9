/*
 * Follows the start-up switch through its first read, a change, a failed change, a failed read and
 * its own destruction. The fake registration can be held, which freezes a read or change midway so
 * that the card's loading state can be observed, and then released. What the user is told is read
 * from the recorded snack bars. Since results arrive through the event loop, the tests wait on a
 * condition and, to show that nothing happens, let some time pass.
 */
#include "src/features/settings/presentation/launch_at_startup_card_model.hpp"

#include <gtest/gtest.h>

#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Style = SnackBarController::Style;

class LaunchAtStartupCardModelTest : public ::testing::Test {
  protected:
    // A card over a registration that is on or off; true once it has read it.
    bool makeCard(bool registered) {
        // The registration is set before the card gets its services, because that is when the card
        // reads it. A read that does not finish in time returns false, hence the ASSERT_TRUE
        // around the calls.
        environment.launchAtLogin.setEnabled(registered);
        card = std::make_unique<LaunchAtStartupCardModel>();
        card->setServices(environment.services.get());
        return waitUntil([&] { return !card->isLoading(); });
    }

    // The environment must outlive the card, which uses its services, so it is declared first.
    UiTestEnvironment environment;
    std::unique_ptr<LaunchAtStartupCardModel> card;
};

TEST_F(LaunchAtStartupCardModelTest, LoadsOffAndDisabledThenShowsTheRegistration) {
    environment.launchAtLogin.setEnabled(true);
    environment.launchAtLogin.hold();  // the read waits
    LaunchAtStartupCardModel loading;
    loading.setServices(environment.services.get());
    // Gives the read a chance to finish if it were not held, so the card still loading afterwards
    // means something.
    processEventsFor(50ms);
    EXPECT_TRUE(loading.isLoading());
    EXPECT_FALSE(loading.isEnabled());
    environment.launchAtLogin.release();
    ASSERT_TRUE(waitUntil([&] { return !loading.isLoading(); }));
    EXPECT_TRUE(loading.isEnabled());

    ASSERT_TRUE(makeCard(false));
    EXPECT_FALSE(card->isEnabled());
}

TEST_F(LaunchAtStartupCardModelTest, SwitchingShowsThePreviousValueWhileChangingThenTheNewOneAndTellsIt) {
    struct Case {
        bool from;
        const char* told;
    };
    for (const Case& c : {Case{false, "L'application se lancera au démarrage de votre ordinateur."},
                          Case{true, "L'application ne se lancera plus au démarrage de votre ordinateur."}}) {
        SCOPED_TRACE(c.from);
        // The environment is shared by both rounds, so the message of the first must not count in
        // the second.
        environment.snackBars.clear();
        ASSERT_TRUE(makeCard(c.from));
        environment.launchAtLogin.hold();
        card->toggle(!c.from);
        EXPECT_TRUE(card->isLoading());  // changing: the switch is disabled
        // The card keeps showing the old value until the change has succeeded: going from off to
        // on, it reads off while held.
        EXPECT_EQ(card->isEnabled(), c.from);
        // Had this second request been accepted, the registration would end at c.from again or a
        // second message would appear. The checks after release rule out both.
        card->toggle(c.from);  // ignored while changing
        environment.launchAtLogin.release();
        ASSERT_TRUE(waitUntil([&] { return !card->isLoading(); }));
        EXPECT_EQ(card->isEnabled(), !c.from);
        EXPECT_EQ(environment.launchAtLogin.enabled(), !c.from);
        ASSERT_EQ(environment.snackBars.size(), 1U);
        EXPECT_EQ(environment.snackBars[0].text, QString::fromUtf8(c.told));
        EXPECT_EQ(environment.snackBars[0].style, Style::Primary);
    }
}

TEST_F(LaunchAtStartupCardModelTest, AFailedChangeShowsTheOppositeOfTheValueAskedForAndTheError) {
    for (const bool from : {false, true}) {
        SCOPED_TRACE(from);
        environment.snackBars.clear();
        ASSERT_TRUE(makeCard(from));
        // Set after makeCard, so the first read has already succeeded and it is the change that
        // fails.
        environment.launchAtLogin.failingChanges = true;
        card->toggle(!from);
        ASSERT_TRUE(waitUntil([&] { return !environment.snackBars.empty(); }));
        EXPECT_FALSE(card->isLoading());
        // For example, from off the card is asked for on, the change fails, and it shows off
        // again, no longer loading.
        EXPECT_EQ(card->isEnabled(), from);  // the opposite of what was asked
        EXPECT_EQ(environment.snackBars[0].text, QStringLiteral("Erreur : Access is denied"));
        EXPECT_EQ(environment.snackBars[0].style, Style::Error);
        environment.launchAtLogin.failingChanges = false;
    }
}

TEST_F(LaunchAtStartupCardModelTest, AFailedFirstReadIsLoggedAndLeavesTheCardLoading) {
    environment.launchAtLogin.failingReads = true;
    LaunchAtStartupCardModel failed;
    failed.setServices(environment.services.get());
    ASSERT_TRUE(waitUntil([&] { return environment.log.contains("Unhandled error"); }));
    // After a failed read the card has no value to show, so it stays disabled and reads as off.
    EXPECT_TRUE(failed.isLoading());
    EXPECT_FALSE(failed.isEnabled());
    failed.toggle(true);  // the switch is disabled: nothing happens
    processEventsFor(50ms);
    // The change count proves that the request did not reach the registration; isEnabled() alone
    // could not tell.
    EXPECT_EQ(environment.launchAtLogin.changes(), 0);
}

TEST_F(LaunchAtStartupCardModelTest, ACardGoneDuringAChangeShowsNothing) {
    ASSERT_TRUE(makeCard(false));
    environment.launchAtLogin.hold();
    card->toggle(true);
    // The card goes away while its change is held. The change itself still completes, as the wait
    // below shows, but its result has no card left to report to.
    card.reset();
    environment.launchAtLogin.release();
    ASSERT_TRUE(waitUntil([&] { return environment.launchAtLogin.enabled(); }));
    // Leaves time for a late message to turn up before its absence is checked.
    processEventsFor(50ms);
    EXPECT_TRUE(environment.snackBars.empty());
}

}  // namespace
}  // namespace quorvel::test
