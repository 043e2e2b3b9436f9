/*
 * Checks how launching at login is set up, against in-memory preferences and a fake facility. The
 * fixture keeps both for the whole test while launch() builds a fresh service each time, so
 * whatever lasts from one launch to the next has gone through one of them. A launch runs setup()
 * before ensureDefaultEnabled(), and the stored key decides whether the second call registers
 * anything.
 */
#include "src/core/services/launch_at_startup_service.hpp"

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "tests/support/fake_launch_at_login.hpp"

namespace quorvel::test {
namespace {

const PackageInfo package{"Quorvel Serveur", "/opt/Quorvel Serveur/quorvel_server_app"};

class LaunchAtStartupServiceTest : public ::testing::Test {
  protected:
    // The start-up's launch-at-login set-up, by a service made anew (as at each launch).
    void launch() {
        LaunchAtStartupService service(facility, preferences, package);
        service.setup();
        service.ensureDefaultEnabled();
    }

    InMemoryPreferences preferences;
    FakeLaunchAtLogin facility;
};

TEST_F(LaunchAtStartupServiceTest, SetupGivesTheFacilityTheApplicationNameAndTheExecutablePath) {
    LaunchAtStartupService service(facility, preferences, package);
    service.setup();
    ASSERT_TRUE(facility.entry().has_value());
    EXPECT_EQ(facility.entry()->applicationName, "Quorvel Serveur");
    EXPECT_EQ(facility.entry()->executablePath, "/opt/Quorvel Serveur/quorvel_server_app");

    // An empty executable path leaves nothing to register, so setup() must throw.
    LaunchAtStartupService unknownPath(facility, preferences, PackageInfo{"Quorvel Serveur", ""});
    EXPECT_THROW(unknownPath.setup(), InvalidStateError);
}

TEST_F(LaunchAtStartupServiceTest, TheFirstRunDefaultAppliesUnlessAlreadyApplied) {
    struct Case {
        std::optional<std::string> stored;
        bool enables;
    };
    // Only the stored text "true" counts as already applied: an absent key and "false" both lead
    // to one change.
    for (const Case& c : {Case{std::nullopt, true}, Case{"false", true}, Case{"true", false}}) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        facility.setEnabled(false);
        // Read after the reset above, so that the difference below measures the launch alone.
        const int changesBefore = facility.changes();
        if (c.stored) {
            preferences.setString(LaunchAtStartupService::initializedKey, *c.stored);
        } else {
            preferences.remove(LaunchAtStartupService::initializedKey);
        }
        launch();
        EXPECT_EQ(facility.enabled(), c.enables);
        EXPECT_EQ(facility.changes() - changesBefore, c.enables ? 1 : 0);
        EXPECT_EQ(preferences.getString(LaunchAtStartupService::initializedKey), "true");
    }
}

TEST_F(LaunchAtStartupServiceTest, SwitchedOffItStaysOffAtTheNextLaunch) {
    launch();
    ASSERT_TRUE(facility.enabled());
    LaunchAtStartupService(facility, preferences, package).setEnabled(false);
    // The first launch stored "true", which is what keeps this one from applying the default
    // again.
    launch();
    EXPECT_FALSE(facility.enabled());
}

TEST_F(LaunchAtStartupServiceTest, AFailedFirstRegistrationIsTriedAgainAtTheNextLaunch) {
    facility.failingChanges = true;
    EXPECT_THROW(launch(), std::runtime_error);
    // The key may be written only once the registration has succeeded, or the next launch would
    // skip it.
    EXPECT_FALSE(preferences.getString(LaunchAtStartupService::initializedKey).has_value());
    facility.failingChanges = false;
    launch();
    EXPECT_TRUE(facility.enabled());
}

}  // namespace
}  // namespace quorvel::test
