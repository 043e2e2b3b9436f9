/*
 * Starts the desktop program's window over fake platform pieces and checks which startup failures
 * stop it and which do not. makeApp() hands DesktopApp a function that builds the container, with
 * overrides for single setup steps; start() then reports whether the window came up. A failure of
 * the services or of the update setup leaves no window, while a failure of launch at login is only
 * logged. The log file is the witness in the failing cases, so logText() must work even when no
 * container exists.
 */
#include "src/app/presentation/desktop_app.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/platform/posix/posix_file_locks.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/fake_launch_at_login.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/fake_update_framework.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/fake_clipboard.hpp"
#include "tests/support/ui/fake_network_interfaces.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Returns the folder it was given, unchanged. Two instances over the same path therefore agree,
// which lets logText() find the log without asking the container.
class TempAppDirectories final : public IAppDirectories {
  public:
    explicit TempAppDirectories(std::filesystem::path path) : _path(std::move(path)) {}
    [[nodiscard]] std::filesystem::path applicationSupportDirectory() const override { return _path; }

  private:
    std::filesystem::path _path;
};

// Reports success without starting anything, so no test can open a real program on the machine.
class NoProcesses final : public IProcessRunner {
  public:
    int run(const std::string&, const std::vector<std::string>&) override { return 0; }
};

// The program's window started for real (offscreen) over a composition in a temporary folder, with a
// stored source folder and an automatic start that waits an hour (so it is seen launched, never run).
class DesktopAppTest : public ::testing::Test {
  protected:
    // unreadablePreferences: the services cannot be built.
    std::unique_ptr<DesktopApp> makeApp(DesktopApp::Overrides overrides, bool unreadablePreferences = false) {
        // Set after the caller's overrides, so it applies in every test, including those that pass
        // their own setup steps.
        overrides.autoStartDelay = std::chrono::hours(1);
        // Requires the test program to have created its application as a DesktopApplication; the
        // cast gives null for any other kind, and the result is dereferenced below.
        auto* application = qobject_cast<DesktopApplication*>(QCoreApplication::instance());
        return std::make_unique<DesktopApp>(
            *application,
            [this, unreadablePreferences] {
                PlatformServices platform;
                platform.clock = std::make_unique<SystemClock>();
                platform.appDirectories = std::make_unique<TempAppDirectories>(home.path());
                platform.processRunner = std::make_unique<NoProcesses>();
                auto preferences = std::make_unique<InMemoryPreferences>();
                // Stored before the preferences are moved into the platform, since the pointer is
                // empty afterwards.
                preferences->setString(SourceFolderRepositoryImpl::sourceFolderKey,
                                       (home / "photos").string());
                platform.preferences = std::move(preferences);
                // Takes the place of the store filled above. Reading the source folder from it
                // throws, which makes the building of the services fail.
                if (unreadablePreferences) {
                    platform.preferences = std::make_unique<UnreadablePreferences>();
                }
                platform.fileLocks = std::make_unique<PosixFileLocks>();
                platform.updateFramework = std::make_unique<FakeUpdateFramework>();
                platform.launchAtLogin = std::make_unique<FakeLaunchAtLogin>();
                CompositionOptions options;
                options.serverPort = 0;
                options.workThreads = 2;
                options.updateFeedLocation = feedLocation;
                // The name and path that launch at login registers, given here so that they do not
                // depend on the test executable.
                options.packageInfo = PackageInfo{"Quorvel Serveur", "/opt/quorvel/quorvel_server_app"};
                return InjectionContainer::init(std::move(platform), std::move(options));
            },
            std::make_unique<FakeNetworkInterfaces>(), std::make_unique<FakeClipboard>(),
            std::move(overrides));
    }

    // What the program has logged, once its pending lines are written.
    std::string logText(DesktopApp& app) const {
        // There is no container when the services could not be built. Nothing can be flushed then,
        // and the failure must already be in the file.
        if (app.container() != nullptr) {
            app.container()->logRepository->flush();
        }
        // The folder comes from the log repository's own function, so this follows if the log's
        // place under the data folder changes.
        std::ifstream file(LogRepositoryImpl::getLogDirectoryPath(TempAppDirectories(home.path())) /
                           "main.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDir home;
    const UpdateFeedLocation feedLocation{"https://storage.example.com", "quorvel-updates"};
};

TEST_F(DesktopAppTest, ShowsTheTitledCentredWindowAndLaunchesTheAutomaticStart) {
    const auto app = makeApp({});
    ASSERT_TRUE(app->start());
    QQuickWindow* window = app->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Quorvel Serveur"));
    EXPECT_EQ(window->size(), QSize(640, 360));
    EXPECT_EQ(window->minimumSize(), QSize(640, 360));
    const QRect screen = window->screen()->availableGeometry();
    // Centred in the area the desktop leaves free, whose corner need not be 0,0. On a free area of
    // 1920 x 1080 at the origin the window sits at ((1920 - 640) / 2, (1080 - 360) / 2), which is
    // (640, 360).
    EXPECT_EQ(window->position(),
              QPoint(screen.x() + (screen.width() - 640) / 2, screen.y() + (screen.height() - 360) / 2));
    // The state counts as starting during the whole delay, so with an hour to wait it is seen here
    // while the server below is still stopped.
    EXPECT_TRUE(waitUntil([&] { return app->container()->autoStartWebServiceState->isAutoStarting(); }));
    EXPECT_FALSE(app->container()->apiServerService->isRunning());
}

TEST_F(DesktopAppTest, SetsUpUpdatesAndLaunchAtLoginBeforeTheWindow) {
    const auto app = makeApp({});
    ASSERT_TRUE(app->start());
    const auto& framework =
        dynamic_cast<const FakeUpdateFramework&>(*app->container()->platform.updateFramework);
    // The whole list is compared, so the order counts and an extra call fails too: the feed
    // address must be set before the first check asks for updates.
    EXPECT_EQ(framework.calls(), (std::vector<FakeUpdateFramework::Call>{
                                     {"feed", AutoUpdaterService::feedUrl(feedLocation, "stable")},
                                     {"interval", "3600"},
                                     {"check", "background"}}));
    const auto& launchAtLogin =
        dynamic_cast<const FakeLaunchAtLogin&>(*app->container()->platform.launchAtLogin);
    ASSERT_TRUE(launchAtLogin.entry().has_value());
    EXPECT_EQ(launchAtLogin.entry()->applicationName, "Quorvel Serveur");
    EXPECT_TRUE(launchAtLogin.enabled());  // the first-run default
    // The first run also leaves a mark in the preferences, next to having switched launch at login
    // on.
    EXPECT_EQ(app->container()->platform.preferences->getString(LaunchAtStartupService::initializedKey),
              "true");
}

TEST_F(DesktopAppTest, AFailingUpdateSetupLeavesNoWindowAndNoAutomaticStart) {
    DesktopApp::Overrides overrides;
    // Replaces the real setup step, so the failure comes from inside start() as a real one would.
    overrides.setupAutoUpdater = [] {
        throw std::runtime_error("update feed unreachable");
    };
    const auto app = makeApp(std::move(overrides));
    EXPECT_FALSE(app->start());
    EXPECT_EQ(app->window(), nullptr);
    // The automatic start must not be launched at all, and an absence cannot be waited for. Events
    // run for a moment so that a wrongly launched one would have time to show.
    processEventsFor(100ms);
    EXPECT_FALSE(app->container()->autoStartWebServiceState->isAutoStarting());
    const std::string log = logText(*app);
    EXPECT_NE(log.find("Unhandled error"), std::string::npos) << log;
    EXPECT_NE(log.find("update feed unreachable"), std::string::npos) << log;
}

TEST_F(DesktopAppTest, ServicesThatCannotBeBuiltLeaveNoWindowAndTheirFailureInTheLog) {
    // makeApp() itself does not throw: the failure of the building function is turned into a false
    // result from start().
    const auto app = makeApp({}, true);
    EXPECT_FALSE(app->start());
    EXPECT_EQ(app->window(), nullptr);
    EXPECT_EQ(app->container(), nullptr);
    const std::string log = logText(*app);
    EXPECT_NE(log.find("Unhandled error"), std::string::npos) << log;
    EXPECT_NE(log.find("settings store unreadable"), std::string::npos) << log;
}

TEST_F(DesktopAppTest, AFailingLaunchAtLoginSetupStillShowsTheWindowAndLaunchesTheAutomaticStart) {
    DesktopApp::Overrides overrides;
    // The same kind of failure as in the update test, but in a step the program can do without, so
    // start() must still succeed.
    overrides.setupLaunchAtStartup = [] {
        throw std::runtime_error("registry refused");
    };
    const auto app = makeApp(std::move(overrides));
    ASSERT_TRUE(app->start());
    ASSERT_NE(app->window(), nullptr);
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return app->container()->autoStartWebServiceState->isAutoStarting(); }));
    const std::string log = logText(*app);
    EXPECT_NE(log.find("Erreur lors du setup launch at startup (non bloquante)"), std::string::npos) << log;
    // The failure is logged in its own non-blocking wording; the general error line would mean
    // that it had been treated as fatal.
    EXPECT_EQ(log.find("Unhandled error"), std::string::npos) << log;
}

}  // namespace
}  // namespace quorvel::test
