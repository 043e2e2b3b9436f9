#include "src/core/di/injection_container.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/time/clock.hpp"
#include "src/core/util/json.hpp"
#include "tests/support/fake_launch_at_login.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/fake_update_framework.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/multipart_body.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class InjectionContainerTest : public ::testing::Test {
  protected:
    // desktop: with the window's facilities (updates, launch at login), over fakes.
    std::unique_ptr<InjectionContainer> build(bool desktop = false,
                                              std::optional<UpdateFeedLocation> feedLocation = std::nullopt) {
        PlatformServices platform;
        if (desktop) {
            platform.updateFramework = std::make_unique<FakeUpdateFramework>();
            platform.launchAtLogin = std::make_unique<FakeLaunchAtLogin>();
        }
        platform.clock = std::make_unique<SystemClock>();
        platform.appDirectories = std::make_unique<FixedAppDirectories>(home / "data");
        platform.processRunner = std::make_unique<FakeProcessRunner>();
        platform.preferences = std::make_unique<InMemoryPreferences>();
        CompositionOptions options;
        options.sourceFolderOverride = home / "photos";
        options.serverPort = 0;
        options.pluginDirectory = PIXMILL_PLUGIN_DIR;
        options.updateFeedLocation = std::move(feedLocation);
        fs::create_directories(home / "photos");
        return InjectionContainer::init(std::move(platform), std::move(options));
    }

    TempDir home;
};

TEST_F(InjectionContainerTest, BuildsEveryServiceOverOneLogThatIsReadyFirst) {
    auto container = build();
    for (const bool built :
         {container->versionService != nullptr, container->logRepository != nullptr,
          container->openLogsFolderUseCase != nullptr, container->openLatestLogFileUseCase != nullptr,
          container->sourceFolderRepository != nullptr, container->nativePluginHost != nullptr,
          container->nativeImageProcessingBridge != nullptr, container->nativeImageResizer != nullptr,
          container->portableImageResizer != nullptr, container->imageResizingService != nullptr,
          container->imageProcessingRepository != nullptr, container->patientRepository != nullptr,
          container->mediaRepository != nullptr, container->userStatsRepository != nullptr,
          container->workPool != nullptr, container->apiServerService != nullptr}) {
        EXPECT_TRUE(built);
    }
    container->apiServerService->start();
    EXPECT_EQ(httpRequest(container->apiServerService->port(), "GET", "/api/users/nobody/patients").status, 404);
    container->logRepository->flush();

    // The plugin host, built early, the stores and the server all wrote to the one log file.
    const std::string log = readFile(home / "data" / "logs" / "main.log");
    for (const char* line : {"[DEBUG] NativePluginHost: Native image plugin registered from",
                             "[DEBUG] ApiServerService: Server started on port",
                             "[DEBUG] PatientRepositoryImpl: Error in getAllPatients",
                             "[DEBUG] ApiServerService: Error in GET /api/patients"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(InjectionContainerTest, BuildsUpdatesAndLaunchAtLoginOnlyOverTheWindowsFacilities) {
    const auto headless = build();
    EXPECT_EQ(headless->autoUpdaterService, nullptr);
    EXPECT_EQ(headless->launchAtStartupService, nullptr);

    const UpdateFeedLocation location{"https://storage.example.com", "bucket"};
    const auto desktop = build(true, location);
    ASSERT_NE(desktop->autoUpdaterService, nullptr);
    ASSERT_NE(desktop->launchAtStartupService, nullptr);
    desktop->autoUpdaterService->updateFeedUrl();
    EXPECT_EQ(dynamic_cast<FakeUpdateFramework&>(*desktop->platform.updateFramework).lastFeedUrl(),
              AutoUpdaterService::feedUrl(location, "stable"));
    // The running executable, as launch at login registers it.
    desktop->launchAtStartupService->setup();
    const auto entry = dynamic_cast<FakeLaunchAtLogin&>(*desktop->platform.launchAtLogin).entry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->applicationName, "Quorvel Serveur");
    EXPECT_EQ(fs::path(entry->executablePath), fs::read_symlink("/proc/self/exe"));
}

TEST_F(InjectionContainerTest, GoesAwayWithoutACrashWhileUploadsAreInFlight) {
    const std::string photo = readFile(testDataDir() / "exif" / "mei_Noritsu_Koki_QSS.jpg");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto container = build();
        container->apiServerService->start();
        const auto port = container->apiServerService->port();
        ASSERT_EQ(httpRequest(port, "POST", "/api/users/u1").status, 201);
        const auto created = httpRequest(port, "POST", "/api/users/u1/patients", {{"Content-Type", "application/json"}},
                                         R"({"firstName":"Jean","lastName":"Dupont"})");
        ASSERT_EQ(created.status, 200) << created.body;
        const std::string patientId = Json::parse(created.body).at("id").get<std::string>();

        // A burst of uploads; the container goes away once the first is answered, with the others queued
        // on the work pool, being stored or having their thumbnails made.
        std::atomic<int> answered{0};
        std::vector<std::thread> devices;
        for (int device = 0; device < 12; ++device) {
            devices.emplace_back([&, device] {
                try {
                    const auto response = httpRequest(
                        port, "POST", "/api/users/u1/patients/" + patientId + "/medias", multipartHeaders(),
                        multipartBody({filePart(photo, "IMG_" + std::to_string(device) + ".jpg")}));
                    if (response.status == 200) {
                        ++answered;
                    }
                } catch (const std::exception&) {
                    // the connection dropped by the stop
                }
            });
        }
        while (answered == 0) {
            std::this_thread::yield();
        }
        container.reset();
        for (auto& device : devices) {
            device.join();
        }
        // Whatever was answered as stored is there, whole.
        for (const auto& entry : fs::recursive_directory_iterator(home / "photos")) {
            if (entry.path().parent_path().filename() == "medias") {
                EXPECT_EQ(readFile(entry.path()), photo) << entry.path();
            }
        }
        fs::remove_all(home / "photos");
    }
}

}  // namespace
}  // namespace quorvel::test
