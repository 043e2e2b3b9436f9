/*
 * Exercises the update card: which channel it shows, what choosing another one stores and sends to
 * the update framework, and what its button starts. A card is created over the shared test
 * environment, and since its work finishes asynchronously, the tests wait for a visible result
 * before checking the recorded framework calls.
 */
#include "src/features/settings/presentation/check_updates_card_model.hpp"

#include <QVariantMap>

#include <gtest/gtest.h>

#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Call = FakeUpdateFramework::Call;

class CheckUpdatesCardModelTest : public ::testing::Test {
  protected:
    // Replaces any earlier card and then runs the event loop for 50 ms, so that the stored channel
    // has time to arrive.
    void makeCard() {
        card = std::make_unique<CheckUpdatesCardModel>();
        card->setServices(environment.services.get());
        processEventsFor(50ms);
    }

    // Builds the expected address with the service's own function, so the tests check which
    // channel was chosen and not how the address is composed.
    [[nodiscard]] std::string feed(const char* channel) const {
        return AutoUpdaterService::feedUrl(UpdateFeedLocation{"https://updates.example.com", "quorvel-test"},
                                           channel);
    }

    // Declared before the card so that the services outlive it.
    UiTestEnvironment environment;
    std::unique_ptr<CheckUpdatesCardModel> card;
};

TEST_F(CheckUpdatesCardModelTest, ShowsTheStoredChannelStableWhenNoneIs) {
    makeCard();
    EXPECT_EQ(card->channel(), QStringLiteral("stable"));
    EXPECT_EQ(card->channelIndex(), 0);
    // The preference is changed behind the first card's back, and a new card picks it up.
    environment.preferences.setString(AutoUpdaterService::channelKey, "beta");
    makeCard();
    EXPECT_EQ(card->channel(), QStringLiteral("beta"));
    EXPECT_EQ(card->channelIndex(), 1);
}

TEST_F(CheckUpdatesCardModelTest, OffersStableAndBeta) {
    const QVariantList choices = CheckUpdatesCardModel::channelChoices();
    ASSERT_EQ(choices.size(), 2);
    // The order must agree with channelIndex(): stable is 0 and beta is 1. The "value" entries are
    // the strings that changeChannel() accepts.
    EXPECT_EQ(choices[0].toMap(), (QVariantMap{{"text", "Stable"}, {"value", "stable"}}));
    EXPECT_EQ(choices[1].toMap(), (QVariantMap{{"text", "Beta"}, {"value", "beta"}}));
}

TEST_F(CheckUpdatesCardModelTest, ChoosingBetaStoresItAndPointsAtItsFeedWithoutChecking) {
    makeCard();
    card->changeChannel(QStringLiteral("beta"));
    ASSERT_TRUE(waitUntil([&] { return card->channel() == QStringLiteral("beta"); }));
    EXPECT_EQ(environment.preferences.getString(AutoUpdaterService::channelKey), "beta");
    // The whole call list is compared, so an update check set off by the choice would make this
    // fail.
    EXPECT_EQ(environment.updateFramework.calls(), (std::vector<Call>{{"feed", feed("beta")}}));
    EXPECT_EQ(environment.version.channel, "stable");  // the build's channel does not follow

    // An empty choice is ignored: the final list holds one feed call for beta and one for stable,
    // with nothing between them.
    card->changeChannel(QString());  // no choice
    card->changeChannel(QStringLiteral("stable"));
    ASSERT_TRUE(waitUntil([&] { return card->channel() == QStringLiteral("stable"); }));
    EXPECT_EQ(environment.updateFramework.calls(),
              (std::vector<Call>{{"feed", feed("beta")}, {"feed", feed("stable")}}));
}

TEST_F(CheckUpdatesCardModelTest, AChannelThatCannotBeStoredIsLoggedAndNotShown) {
    makeCard();
    // Channel names are case-sensitive, so "Beta" is refused. The error ends up in the log, the
    // shown channel stays the same and the feed is not touched.
    card->changeChannel(QStringLiteral("Beta"));
    ASSERT_TRUE(waitUntil([&] { return environment.log.contains("Unhandled error"); }));
    EXPECT_EQ(card->channel(), QStringLiteral("stable"));
    EXPECT_TRUE(environment.updateFramework.calls().empty());
}

TEST_F(CheckUpdatesCardModelTest, TheButtonChecksInTheForeground) {
    makeCard();
    card->checkForUpdates();
    EXPECT_TRUE(waitUntil([&] { return environment.updateFramework.count({"check", "foreground"}) == 1; }));
}

}  // namespace
}  // namespace quorvel::test
