/*
 * Checks the order of the start-up and which failures end it. The fixture supplies steps that
 * write their names to a shared list, and one chosen step throws; the tests then compare that
 * list, the returned flag and the log. A failure in the launch at login or the automatic start is
 * logged under its own message and the start-up still succeeds, while the other failures tried
 * here stop it and arrive through the unhandled error handler. The last two tests run single
 * set-up functions on services backed by fakes.
 */
#include "src/app/startup_sequence.hpp"

#include <gtest/gtest.h>

#include "src/core/async/unhandled_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "tests/support/fake_launch_at_login.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_update_framework.hpp"

namespace quorvel::test {
namespace {

// The start-up's steps, recorded in the order they run; the step named in `failing` throws.
class StartupSequenceTest : public ::testing::Test {
  protected:
    // The container step installs a handler that captures this fixture, so it has to be removed
    // before the log is destroyed.
    ~StartupSequenceTest() override { setUnhandledErrorHandler(nullptr); }

    StartupSteps steps() {
        StartupSteps s;
        // Makes a step from its name. The name is recorded before the throw, so a failing step is
        // itself the last entry in `ran` when the start-up stops there.
        const auto step = [this](std::string name) {
            return [this, name] {
                ran.push_back(name);
                if (name == failing) {
                    throw std::runtime_error(name + " failed");
                }
            };
        };
        // The handler is set only once the container step has succeeded; failures of the later
        // steps can then be logged through it.
        s.initContainer = [this, init = step("container")] {
            init();
            // As the composition root does: failures nobody waits for are logged.
            setUnhandledErrorHandler(
                [this](const std::exception_ptr& error) { log.logException("Unhandled error", error); });
        };
        // The return type is spelled out because a deduced one would return a copy of the fake,
        // and the tests would then look at a log nobody wrote to.
        s.log = [this]() -> ILogRepository& {
            return log;
        };
        s.installErrorHooks = step("error hooks");
        s.setupAutoUpdater = step("updates");
        s.setupLaunchAtStartup = step("launch at login");
        s.startUserInterface = step("user interface");
        s.configureDesktopWindow = step("window");
        s.setupAutoStartWebService = step("automatic start");
        return s;
    }

    FakeLogRepository log;
    std::vector<std::string> ran;
    // Read when a step runs, not when it is built, so it only has to be set before the sequence
    // starts.
    std::string failing;
};

TEST_F(StartupSequenceTest, RunsEveryStepInOrder) {
    EXPECT_TRUE(runStartupSequence(steps()));
    EXPECT_EQ(ran, (std::vector<std::string>{"container", "error hooks", "updates", "launch at login",
                                             "user interface", "window", "automatic start"}));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(StartupSequenceTest, AFailingUpdateSetupStopsBeforeTheWindowAndTheAutomaticStart) {
    failing = "updates";
    EXPECT_FALSE(runStartupSequence(steps()));
    EXPECT_EQ(ran, (std::vector<std::string>{"container", "error hooks", "updates"}));
    ASSERT_EQ(log.entries().size(), 1U);
    // This text comes from the handler set in the container step, which shows that the failure
    // wasn't caught under a message of its own.
    EXPECT_EQ(log.entries()[0].message, "Unhandled error");
    EXPECT_EQ(log.entries()[0].errorText, "updates failed");
}

TEST_F(StartupSequenceTest, AFailingLaunchAtLoginSetupIsLoggedAndTheStartupGoesOn) {
    failing = "launch at login";
    EXPECT_TRUE(runStartupSequence(steps()));
    EXPECT_EQ(ran, (std::vector<std::string>{"container", "error hooks", "updates", "launch at login",
                                             "user interface", "window", "automatic start"}));
    ASSERT_EQ(log.entries().size(), 1U);
    // The fixture's handler would have written "Unhandled error", so this text comes from the
    // sequence itself and has to be changed together with it.
    EXPECT_EQ(log.entries()[0].message, "Erreur lors du setup launch at startup (non bloquante)");
    EXPECT_EQ(log.entries()[0].errorText, "launch at login failed");
}

TEST_F(StartupSequenceTest, AFailureToLaunchTheAutomaticStartIsLoggedAndTheWindowStays) {
    // The last step: the window has already been configured when it throws, and the result stays
    // true.
    failing = "automatic start";
    EXPECT_TRUE(runStartupSequence(steps()));
    ASSERT_EQ(log.entries().size(), 1U);
    EXPECT_EQ(log.entries()[0].message, "Erreur lors du démarrage automatique du webservice (non bloquante)");
}

TEST_F(StartupSequenceTest, AFailureBeforeTheWindowEndsTheStartupThere) {
    struct Case {
        const char* step;
        std::vector<std::string> ran;
    };
    for (const Case& c :
         {Case{"error hooks", {"container", "error hooks"}},
          Case{"user interface",
               {"container", "error hooks", "updates", "launch at login", "user interface"}},
          Case{"window",
               {"container", "error hooks", "updates", "launch at login", "user interface", "window"}}}) {
        SCOPED_TRACE(c.step);
        // All the cases share one fixture. Without these resets the second case's list would begin
        // with the first one's "container" and "error hooks", and an old log entry could satisfy
        // the last check.
        ran.clear();
        log.clear();
        failing = c.step;
        EXPECT_FALSE(runStartupSequence(steps()));
        EXPECT_EQ(ran, c.ran);
        EXPECT_TRUE(log.contains("Unhandled error"));
    }
}

TEST(StartupSteps, TheUpdateSetupPointsAtTheChannelsFeedThenChecksInTheBackground) {
    InMemoryPreferences preferences;
    // Stored before the set-up runs, as the feed address expected below is the one built for this
    // channel.
    preferences.setString(AutoUpdaterService::channelKey, "beta");
    FakeUpdateFramework framework;
    FakeLogRepository log;
    const UpdateFeedLocation location{"https://storage.example.com", "bucket"};
    AutoUpdaterService autoUpdater(preferences, framework, log, location);
    setupAutoUpdater(autoUpdater);
    // Comparing the whole list also fixes the order: the feed and the interval are set before the
    // check starts, and nothing else is called.
    EXPECT_EQ(framework.calls(),
              (std::vector<FakeUpdateFramework::Call>{{"feed", AutoUpdaterService::feedUrl(location, "beta")},
                                                      {"interval", "3600"},
                                                      {"check", "background"}}));
}

TEST(StartupSteps, TheLaunchAtLoginSetupConfiguresTheFacilityThenAppliesTheFirstRunDefault) {
    InMemoryPreferences preferences;
    FakeLaunchAtLogin facility;
    LaunchAtStartupService launchAtStartup(facility, preferences,
                                           PackageInfo{"Quorvel Serveur", "/opt/quorvel/quorvel_server_app"});
    setupLaunchAtStartup(launchAtStartup);
    ASSERT_TRUE(facility.entry().has_value());
    EXPECT_EQ(facility.entry()->executablePath, "/opt/quorvel/quorvel_server_app");
    // The preferences start out new, so this counts as a first run: the entry ends up enabled and
    // the run is marked as done.
    EXPECT_TRUE(facility.enabled());
    EXPECT_EQ(preferences.getString(LaunchAtStartupService::initializedKey), "true");
}

}  // namespace
}  // namespace quorvel::test
