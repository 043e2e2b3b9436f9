#include "src/app/headless_runner.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/port_taker.hpp"

namespace quorvel::test {
namespace {

class HeadlessRunnerTest : public ApiServerFixture {
  protected:
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl sourceFolder{preferences};
};

TEST_F(HeadlessRunnerTest, WithoutSourceFolderItExitsWith2AndServesNothing) {
    auto& service = makeServer(false);
    bool waited = false;
    const int exitCode = HeadlessRunner(log, sourceFolder, service).run([&] {
        waited = true;
        return SIGTERM;
    });
    EXPECT_EQ(exitCode, 2);
    EXPECT_FALSE(waited);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(HeadlessRunnerTest, ServesAtOnceUntilTheStopSignalThenStops) {
    sourceFolder.setSourceFolderPath("/photos");
    auto& service = makeServer(false);
    int statusWhileServing = 0;
    const int exitCode = HeadlessRunner(log, sourceFolder, service).run([&] {
        statusWhileServing = httpRequest(service.port(), "GET", "/api/status").status;
        return SIGINT;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(statusWhileServing, 200);
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(log.contains("[DEBUG] HeadlessRunner: Stopping on signal " + std::to_string(SIGINT)));
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Server stopped"));
}

TEST_F(HeadlessRunnerTest, APortAlreadyTakenExitsWith1) {
    sourceFolder.setSourceFolderPath("/photos");
    PortTaker taker;
    server =
        std::make_unique<ApiServerService>(log, *patientRepository, *mediaRepository, *userStatsRepository,
                                           versionService, workPool, taker.port(), "0.0.0.0");
    bool waited = false;
    const int exitCode = HeadlessRunner(log, sourceFolder, *server).run([&] {
        waited = true;
        return SIGTERM;
    });
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(waited);
}

}  // namespace
}  // namespace quorvel::test
