/*
 * Builds the whole InjectionContainer over fake platform pieces and a temporary home, then checks
 * how its services behave together: one shared log, the desktop-only services, the folder lock,
 * the sweep of leftover files and the teardown. Each test goes through build(), which prepares the
 * photos folder and default options and lets the test alter them just before init. The later tests
 * depend on order: the sweep follows the lock, the lock follows apiServerControl's start, and
 * destroying the container must cope with work still queued or running on its pool.
 */
#include "src/core/di/injection_container.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/errors/error_text.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/platform/posix/posix_file_locks.hpp"
#include "src/core/time/clock.hpp"
#include "src/core/util/json.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_launch_at_login.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/fake_update_framework.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/multipart_body.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class InjectionContainerTest : public ::testing::Test {
  protected:
    // desktop: with the window's facilities (updates, launch at login), over fakes. adjust: changes the
    // platform pieces and options before the build.
    std::unique_ptr<InjectionContainer> build(
        bool desktop = false, std::optional<UpdateFeedLocation> feedLocation = std::nullopt,
        const std::function<void(PlatformServices&, CompositionOptions&)>& adjust = {}) {
        PlatformServices platform;
        if (desktop) {
            platform.updateFramework = std::make_unique<FakeUpdateFramework>();
            platform.launchAtLogin = std::make_unique<FakeLaunchAtLogin>();
        }
        platform.clock = std::make_unique<SystemClock>();
        platform.appDirectories = std::make_unique<FixedAppDirectories>(home / "data");
        platform.processRunner = std::make_unique<FakeProcessRunner>();
        platform.preferences = std::make_unique<InMemoryPreferences>();
        platform.fileLocks = std::make_unique<PosixFileLocks>();
        CompositionOptions options;
        // With the override set, the source folder does not depend on the preferences; a test that
        // wants the stored setting to be read resets it in adjust.
        options.sourceFolderOverride = home / "photos";
        // Port 0 lets the system pick a free one, so tests must ask the service for port() after
        // starting it.
        options.serverPort = 0;
        options.pluginDirectory = PIXMILL_PLUGIN_DIR;
        options.updateFeedLocation = std::move(feedLocation);
        // Only the photos folder is made here. The data folder is left alone, which lets a test
        // put a plain file in its place before calling build().
        fs::create_directories(home / "photos");
        // Runs last, so it can replace any piece or option set above.
        if (adjust) {
            adjust(platform, options);
        }
        return InjectionContainer::init(std::move(platform), std::move(options));
    }

    // Belongs to the fixture, so it outlives the containers, which are locals of the test bodies
    // and still use its files while they are torn down.
    TempDir home;
};

TEST_F(InjectionContainerTest, BuildsEveryServiceOverOneLogThatIsReadyFirst) {
    auto container = build();
    for (const bool built :
         {container->versionService != nullptr, container->logRepository != nullptr,
          container->openLogsFolderUseCase != nullptr, container->openLatestLogFileUseCase != nullptr,
          container->sourceFolderRepository != nullptr, container->nativePluginHost != nullptr,
          container->nativeImageProcessingBridge != nullptr, container->nativeImageResizer != nullptr,
          container->inProcessImageResizer != nullptr, container->imageResizingService != nullptr,
          container->imageProcessingRepository != nullptr, container->patientRepository != nullptr,
          container->mediaRepository != nullptr, container->userStatsRepository != nullptr,
          container->workPool != nullptr, container->apiServerService != nullptr}) {
        EXPECT_TRUE(built);
    }
    container->apiServerService->start();
    // One request for an unknown user produces two of the lines looked for below: the repository
    // logs its error and the server logs the failed route.
    EXPECT_EQ(httpRequest(container->apiServerService->port(), "GET", "/api/users/nobody/patients").status, 404);
    // The file is read directly afterwards, so pending lines have to be written out first.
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
    // Makes the service hand its feed address to the framework; the fake keeps the last one for
    // the comparison below, which expects the "stable" channel.
    desktop->autoUpdaterService->updateFeedUrl();
    // The container owns the platform pieces after init, so the fakes are reached through it. A
    // cast to a reference throws if the piece is not the fake, instead of giving null.
    EXPECT_EQ(dynamic_cast<FakeUpdateFramework&>(*desktop->platform.updateFramework).lastFeedUrl(),
              AutoUpdaterService::feedUrl(location, "stable"));
    // The running executable, as launch at login registers it.
    desktop->launchAtStartupService->setup();
    const auto entry = dynamic_cast<FakeLaunchAtLogin&>(*desktop->platform.launchAtLogin).entry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->applicationName, "Quorvel Serveur");
    // On Linux this link points to the executable of the current process, here the test program
    // itself.
    EXPECT_EQ(fs::path(entry->executablePath), fs::read_symlink("/proc/self/exe"));
}

TEST_F(InjectionContainerTest, AFailureWhileBuildingIsLoggedAsAnUnhandledErrorBeforeItIsThrown) {
    // init throws, so there is no container to flush: the error must already be in the file when
    // the exception arrives here.
    EXPECT_THROW(build(false, std::nullopt,
                       [](PlatformServices& platform, CompositionOptions& options) {
                           platform.preferences = std::make_unique<UnreadablePreferences>();
                           options.sourceFolderOverride.reset();  // the setting is read from them
                       }),
                 std::runtime_error);
    const std::string log = readFile(home / "data" / "logs" / "main.log");
    EXPECT_NE(log.find("Unhandled error"), std::string::npos) << log;
    EXPECT_NE(log.find("settings store unreadable"), std::string::npos) << log;
}

TEST_F(InjectionContainerTest, ALogThatCannotBeBuiltLeavesTheFailureOnStandardError) {
    // No directory can be created beneath a regular file, so the log itself fails to build and
    // cannot record its own failure. Standard error is the place left for it.
    writeFile(home / "data", "a file where the data folder should be");
    ::testing::internal::CaptureStderr();
    EXPECT_ANY_THROW(build());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Unhandled error: "), std::string::npos) << printed;
}

TEST_F(InjectionContainerTest, LeftoverTemporaryFilesGoOnceTheFolderIsLockedNotBefore) {
    const fs::path leftover = home / "photos" / "user_u1" / ".upload.0a1b2c3d.tmp";
    writeFile(leftover, "half an upload of a process that was killed");
    auto container = build();
    // Closing the pool first makes the next check meaningful: a sweep queued by the building would
    // have run by now and removed the file.
    container->workPool->close();  // what the building left on the pool has run
    EXPECT_TRUE(fs::exists(leftover));

    // The new container is built before the assignment destroys the old one, so both exist for a
    // moment. The old one's pool is already closed.
    container = build();
    // Started through the control, which takes the folder lock, and not through the server service
    // directly. The sweep runs on the pool afterwards, hence the polling below.
    container->apiServerControl->start();
    EXPECT_TRUE(eventually([&] { return !fs::exists(leftover); }));
    EXPECT_TRUE(fs::exists(home / "photos" / SourceFolderLockService::lockFileName));  // never swept
    container->apiServerControl->stop();
}

TEST_F(InjectionContainerTest, ASweepNotStartedWhenTheContainerGoesIsDroppedNotWaitedFor) {
    const fs::path leftover = home / "photos" / "user_u1" / ".upload.0a1b2c3d.tmp";
    writeFile(leftover, "half an upload of a process that was killed");
    // With a single worker, one blocked task is enough to keep everything behind it in the queue.
    auto container = build(false, std::nullopt,
                           [](PlatformServices&, CompositionOptions& options) { options.workThreads = 1; });
    std::promise<void> release;
    // The only thread is held: the sweep that starting the server asks for is queued behind.
    container->workPool->post([released = release.get_future().share()] { released.wait(); });
    container->apiServerControl->start();
    // Taken before the container goes: a stop token keeps its shared state alive, so it can still
    // be asked after its source is destroyed.
    const std::stop_token stopped = container->backgroundTasks.stopToken();
    // The reset needs its own thread because it waits for the pool, whose only worker is held
    // until this test releases it.
    std::thread goingAway([&container] { container.reset(); });
    // Kept in a variable and asserted only after the join. An ASSERT that returned here would
    // destroy a joinable thread, which terminates the program.
    const bool stoppedWhileHeld = eventually([&] { return stopped.stop_requested(); });
    // Must come after the stop request. Released earlier, the worker could go on to the queued
    // sweep and delete the file before the stop was seen.
    release.set_value();  // the pool closes now
    goingAway.join();
    ASSERT_TRUE(stoppedWhileHeld);
    EXPECT_TRUE(fs::exists(leftover));  // left for the next start
}

TEST_F(InjectionContainerTest, TheServerAndARegenerationShareTheFolderThatNoOtherProcessCanTake) {
    auto container = build();
    // Put straight on disk without an upload, so the thumbnail checked below can only come from
    // the regeneration.
    writeFile(home / "photos" / "user_u1" / "Jean Dupont patient_p1" / "medias" / "a.jpg",
              encodeJpeg(quadrantPicture(800, 600)));
    container->apiServerControl->start();
    const auto stream =
        container->regenerationService->regenerateAllImages(false, RegenerationType::thumbnail);
    // Atomic because the stream's callback sets it while this thread polls it.
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    // The progress callback is left empty; only the error and the end are recorded. The
    // subscription is kept in a variable for as long as the callbacks may refer to these locals.
    const auto subscription = stream->subscribe(inlineExecutor(),
                                                {{},
                                                 [&](const std::exception_ptr& error) { failure = error; },
                                                 [&] {
                                                     ended = true;
                                                 }},
                                                RegenerationProgressStream::Start::withCurrent);
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    EXPECT_EQ(failure, nullptr) << errorText(failure);
    EXPECT_TRUE(fs::exists(home / "photos" / "user_u1" / "Jean Dupont patient_p1" / "thumb" / "a_thumb.jpg"));

    // A second lock over the same repository plays the other process.
    TestFolderLock otherProcess(*container->sourceFolderRepository, *container->logRepository,
                                SourceFolderRole::headlessServer);
    // The regeneration has ended by now, so this shows that its end does not release the folder
    // under a server that still runs.
    EXPECT_THROW((void)otherProcess.service.acquire(), SourceFolderInUseError);  // still the server's
    // The server was the last user of the folder, so stopping it is what makes the next acquire
    // succeed.
    container->apiServerControl->stop();
    EXPECT_NO_THROW((void)otherProcess.service.acquire());
}

TEST_F(InjectionContainerTest, GoesAwayWithoutACrashWhileUploadsAreInFlight) {
    const std::string photo = readFile(testDataDir() / "exif" / "mei_Noritsu_Koki_QSS.jpg");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // build() creates the photos folder again, which the end of the previous round removed, so
        // each round starts with no users or patients.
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
                // An exception that leaves a thread's function terminates the whole test program,
                // so a dropped connection has to be caught inside the thread.
                try {
                    const auto response = httpRequest(
                        port, "POST", "/api/users/u1/patients/" + patientId + "/medias", multipartHeaders(),
                        multipartBody({filePart(photo, "IMG_" + std::to_string(device) + ".jpg")}));
                    // Only a 200 counts. Other answers are ignored, since a server that is going
                    // away may refuse an upload.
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
        // Done while the device threads are still sending. Joining them first would let all
        // uploads finish and leave nothing in flight.
        container.reset();
        // All the threads must have ended before the folder is walked and removed, and before
        // their std::thread objects are destroyed.
        for (auto& device : devices) {
            device.join();
        }
        // Whatever was answered as stored is there, whole.
        for (const auto& entry : fs::recursive_directory_iterator(home / "photos")) {
            // Only files directly in a medias folder are originals. Each is compared byte for byte
            // with the photo sent, so a half-written upload or a stray temporary file there fails
            // the test.
            if (entry.path().parent_path().filename() == "medias") {
                EXPECT_EQ(readFile(entry.path()), photo) << entry.path();
            }
        }
        fs::remove_all(home / "photos");
    }
}

}  // namespace
}  // namespace quorvel::test
