/*
 * Drives HeadlessRunner with an ApiServerService and a folder lock, and checks the exit code of
 * each ending: 0 after a stop signal, 1 for a taken port, 2 without a source folder, 3 when
 * another process holds the folder. The wait for the signal is a callback, so a test's lambda runs
 * at the point where the program would block, and what it samples there is the serving state. In
 * the three failing cases the callback must not be reached at all.
 */
#include "src/app/headless_runner.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/port_taker.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

class HeadlessRunnerTest : public ApiServerFixture {
  protected:
    int run(ApiServerService& service, const std::function<int()>& waitForStop) {
        ApiServerControl control(service, folderLock.service);
        return HeadlessRunner(log, sourceFolder, control).run(waitForStop);
    }

    TempDir photos;
    // Declaration order matters: the repository refers to these preferences and the folder lock to
    // the repository, so each must be built before the next and destroyed after it.
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl sourceFolder{preferences};
    TestFolderLock folderLock{sourceFolder, log, SourceFolderRole::headlessServer};
};

TEST_F(HeadlessRunnerTest, WithoutSourceFolderItExitsWith2AndServesNothing) {
    auto& service = makeServer(false);
    bool waited = false;
    const int exitCode = run(service, [&] {
        waited = true;
        return SIGTERM;
    });
    EXPECT_EQ(exitCode, 2);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(HeadlessRunnerTest, ServesAtOnceUnderTheFolderLockUntilTheStopSignalThenStops) {
    sourceFolder.setSourceFolderPath(photos.path().string());
    auto& service = makeServer(false);
    int statusWhileServing = 0;
    bool lockedWhileServing = false;
    const int exitCode = run(service, [&] {
        statusWhileServing = httpRequest(service.port(), "GET", "/api/status").status;
        lockedWhileServing = folderLock.service.holds(photos.path());
        return SIGINT;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(statusWhileServing, 200);
    EXPECT_TRUE(lockedWhileServing);
    EXPECT_FALSE(folderLock.service.holds(photos.path()));
    EXPECT_FALSE(service.isRunning());
    // The number the callback returned is the one logged, so returning SIGINT here and SIGTERM
    // elsewhere is visible in the text.
    EXPECT_TRUE(log.contains("[DEBUG] HeadlessRunner: Stopping on signal " + std::to_string(SIGINT)));
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Server stopped"));
}

TEST_F(HeadlessRunnerTest, AFolderThatAnotherProcessHoldsExitsWith3AndServesNothing) {
    sourceFolder.setSourceFolderPath(photos.path().string());
    // A named local, so the folder stays held until after run() has returned.
    const AnotherProcessHolding window(photos.path(), {SourceFolderRole::window, 4242, testHostName});
    auto& service = makeServer(false);
    bool waited = false;
    const int exitCode = run(service, [&] {
        waited = true;
        return SIGTERM;
    });
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(HeadlessRunnerTest, APortAlreadyTakenExitsWith1AndLetsTheFolderGo) {
    sourceFolder.setSourceFolderPath(photos.path().string());
    // Keeps its port occupied for the whole test; the server is built by hand to ask for that very
    // port.
    PortTaker taker;
    server =
        std::make_unique<ApiServerService>(log, *patientRepository, *mediaRepository, *userStatsRepository,
                                           versionService, workPool, taker.port(), "0.0.0.0");
    bool waited = false;
    const int exitCode = run(*server, [&] {
        waited = true;
        return SIGTERM;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(folderLock.service.holds(photos.path()));
}

}  // namespace
}  // namespace quorvel::test
