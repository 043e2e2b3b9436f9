// The built program in headless mode, run as a child process.

#include <atomic>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/http_test_client.hpp"
#include "tests/support/program_process.hpp"
#include "tests/support/multipart_body.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

using ServerProcess = ProgramProcess;

TEST(HeadlessProgram, RefusesUnknownOptionsAndAMissingSourceFolderWithExitCode2) {
    TempDir home;
    {
        ServerProcess program(home, {"--headless", "--bogus"});
        EXPECT_EQ(program.waitForExit(), 2);
        EXPECT_NE(program.readErrorUntil(std::regex("Usage"), 1s).find("Usage"), std::string::npos);
    }
    {
        ServerProcess program(home, {"--headless"});
        EXPECT_EQ(program.waitForExit(), 2);
        EXPECT_NE(program.readErrorUntil(std::regex("source folder"), 1s).find("No source folder"),
                  std::string::npos);
    }
}

TEST(HeadlessProgram, ServesUntilSigtermThenStopsWritesItsLogAndExits0) {
    for (const int stopSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stopSignal);
        TempDir home;
        const auto photos = home / "photos";
        std::filesystem::create_directories(photos);
        ServerProcess program(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
        const std::regex serving("on port ([0-9]+)");
        std::smatch match;
        const std::string text = program.readErrorUntil(serving);
        ASSERT_TRUE(std::regex_search(text, match, serving)) << text;
        const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

        EXPECT_EQ(httpRequest(port, "GET", "/api/status").body, R"({"status":"ok"})");
        EXPECT_EQ(httpRequest(port, "POST", "/api/users/u1").status, 201);  // the stores are there
        EXPECT_TRUE(std::filesystem::is_directory(photos / "user_u1"));

        program.signal(stopSignal);
        EXPECT_EQ(program.waitForExit(), 0);
        const std::string logText = readFile(home / "data/Quorvel/quorvel_server/logs/main.log");
        EXPECT_NE(logText.find("[DEBUG] ApiServerService: Server stopped"), std::string::npos);
    }
}

TEST(HeadlessProgram, ASigtermDuringABurstOfUploadsStopsCleanly) {
    TempDir home;
    const auto photos = home / "photos";
    std::filesystem::create_directories(photos / "user_u1" / "Jean Dupont patient_p1");
    ServerProcess program(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
    const std::regex serving("on port ([0-9]+)");
    std::smatch match;
    const std::string text = program.readErrorUntil(serving);
    ASSERT_TRUE(std::regex_search(text, match, serving)) << text;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

    const std::string photo = readFile(testDataDir() / "exif" / "mei_Noritsu_Koki_QSS.jpg");
    std::atomic<int> answered{0};
    std::vector<std::thread> devices;
    for (int device = 0; device < 12; ++device) {
        devices.emplace_back([&, device] {
            try {
                if (httpRequest(port, "POST", "/api/users/u1/patients/p1/medias", multipartHeaders(),
                                multipartBody({filePart(photo, "IMG_" + std::to_string(device) + ".jpg")}))
                        .status == 200) {
                    ++answered;
                }
            } catch (const std::exception&) {
                // dropped by the stop
            }
        });
    }
    while (answered == 0) {
        std::this_thread::yield();
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(30s), 0);  // -1: it crashed (or hung)
    for (auto& device : devices) {
        device.join();
    }
}

}  // namespace
}  // namespace quorvel::test
