// The built program in headless mode, run as a child process.

#include <atomic>
#include <map>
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
#include "tests/support/multipart_body.hpp"
#include "tests/support/program_process.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

using ServerProcess = ProgramProcess;

// Both cases are errors in the command line or the settings, and both end with code 2; the text on
// the error output tells them apart.
TEST(HeadlessProgram, RefusesUnknownOptionsAndAMissingSourceFolderWithExitCode2) {
    TempDir home;
    {
        ServerProcess program(home, {"--headless", "--bogus"});
        EXPECT_EQ(program.waitForExit(), 2);
        EXPECT_NE(program.readErrorUntil(std::regex("Usage"), 1s).find("Usage"), std::string::npos);
    }
    {
        // The home is a new temporary folder, so there is no stored setting to stand in for the
        // absent option.
        ServerProcess program(home, {"--headless"});
        EXPECT_EQ(program.waitForExit(), 2);
        EXPECT_NE(program.readErrorUntil(std::regex("source folder"), 1s).find("No source folder"),
                  std::string::npos);
    }
}

TEST(HeadlessProgram, ServesUntilSigtermThenStopsWritesItsLogAndExits0) {
    // Both signals must lead to the same orderly stop. Each round has a new home, so the log read
    // at the end belongs to that round.
    for (const int stopSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stopSignal);
        TempDir home;
        const auto photos = home / "photos";
        std::filesystem::create_directories(photos);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the real number is read from the program's output.
        ServerProcess program(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
        const std::regex serving("on port ([0-9]+)");
        std::smatch match;
        // Returns once the line with the port has come, which also means that requests can be
        // sent.
        const std::string text = program.readErrorUntil(serving);
        ASSERT_TRUE(std::regex_search(text, match, serving)) << text;
        const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

        EXPECT_EQ(httpRequest(port, "GET", "/api/status").body, R"({"status":"ok"})");
        EXPECT_EQ(httpRequest(port, "POST", "/api/users/u1").status, 201);  // the stores are there
        EXPECT_TRUE(std::filesystem::is_directory(photos / "user_u1"));

        program.signal(stopSignal);
        EXPECT_EQ(program.waitForExit(), 0);
        // Read only after the exit, when the program has no more lines to write.
        const std::string logText = readFile(home / "data/Quorvel/quorvel_server/logs/main.log");
        EXPECT_NE(logText.find("[DEBUG] ApiServerService: Server stopped"), std::string::npos);
    }
}

// Every file under the folder with its content (the lock file's too).
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders get a fixed marker, so an added or removed empty folder shows up in a comparison
        // as well as a changed file does.
        files[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path()) : "(folder)";
    }
    return files;
}

// The port a server without window serves, from what it printed.
std::uint16_t servingPort(ServerProcess& server) {
    const std::regex serving("on port ([0-9]+)");
    std::smatch match;
    const std::string text = server.readErrorUntil(serving);
    // The ASSERT macros need a function returning void, so the failure is recorded with
    // ADD_FAILURE and 0 is returned, which callers reject.
    if (!std::regex_search(text, match, serving)) {
        ADD_FAILURE() << text;
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(match[1]));
}

TEST(HeadlessProgram, AnyOtherProgramOnTheServedFolderIsRefusedWithCode3AndChangesNothing) {
    TempDir home;
    const auto photos = home / "photos";
    // Work for each tool: a photo without thumbnail nor preview, a folder with its old name.
    writeFile(photos / "user_u1" / "patient_p1" / "_patient_info.json",
              R"({"firstName":"Jean","lastName":"Dupont"})");
    // A real photo, so that the regeneration tool would have something to produce if it were let
    // in.
    writeFile(photos / "user_u1" / "patient_p1" / "medias" / "a.jpg",
              readFile(testDataDir() / "exif" / "mei_Noritsu_Koki_QSS.jpg"));
    ServerProcess server(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
    const auto port = servingPort(server);
    ASSERT_NE(port, 0);
    // An upload the server is receiving: its temporary file, older than the next program.
    writeFile(photos / "user_u1" / ".upload.0a1b2c3d.tmp", "half an upload");
    // Taken once the server is up and the temporary file written, so that later differences come
    // from the refused programs.
    const auto before = snapshot(photos);

    // The message names the process that holds the folder, here the first server's own number.
    const std::string refusal = "Dossier source déjà utilisé par le serveur sans fenêtre (processus " +
                                std::to_string(server.pid()) + ")";
    // A second server, the regeneration and the folder migration: each would write to the folder
    // if it got past the lock.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--headless", "--port", "0"}, {"--regenerate", "all"}, {"--migrate-folders"}}) {
        SCOPED_TRACE(arguments.front());
        auto withFolder = arguments;
        withFolder.insert(withFolder.end(), {"--source-folder", photos.string()});
        ProgramProcess other(home, withFolder, true);
        // The output is read to its end before the wait, so a child with much to say cannot block
        // on a full pipe.
        const std::string output = other.readToEnd(30s);
        EXPECT_EQ(other.waitForExit(), 3) << output;
        EXPECT_NE(output.find(refusal), std::string::npos) << output;
        // Compared after each program, so a change is put down to the one that made it.
        EXPECT_EQ(snapshot(photos), before);
    }
    EXPECT_EQ(httpRequest(port, "GET", "/api/status").status, 200);  // the first one still serves
}

TEST(HeadlessProgram, AKilledServerLeavesTheFolderToTheNextProgramWhichRemovesItsLeftovers) {
    TempDir home;
    const auto photos = home / "photos";
    writeFile(photos / "user_u1" / "patient_p1" / "_patient_info.json",
              R"({"firstName":"Jean","lastName":"Dupont"})");
    {
        ServerProcess killed(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
        ASSERT_NE(servingPort(killed), 0);
        // Written while the first server is already serving, so that it is still there for the
        // next program to find.
        writeFile(photos / "user_u1" / ".upload.0a1b2c3d.tmp", "half an upload");
        // SIGKILL cannot be caught: the server gets no chance to remove files or release its lock
        // itself.
        killed.signal(SIGKILL);
        // -1 stands for an end by signal, where there is no exit code.
        EXPECT_EQ(killed.waitForExit(), -1);
    }
    ServerProcess next(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
    ASSERT_NE(servingPort(next), 0);
    // The port may be announced before the leftovers are gone, so the test polls for up to 10 s
    // and lets the check after the loop decide.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::filesystem::exists(photos / "user_u1" / ".upload.0a1b2c3d.tmp") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(std::filesystem::exists(photos / "user_u1" / ".upload.0a1b2c3d.tmp"));
    EXPECT_TRUE(std::filesystem::exists(photos / ".quorvel.lock"));  // never swept
}

TEST(HeadlessProgram, ServicesThatCannotBeBuiltAreToldAndTheExitCodeIs1) {
    TempDir home;
    // A regular file in this place makes it impossible to create the folders below it.
    writeFile(home / "data", "a file where the data folder should be");  // the log cannot be written
    ServerProcess program(home, {"--headless", "--source-folder", (home / "photos").string()});
    // Code 1 sets a failed start apart from the wrong options (2) and the folder in use (3).
    EXPECT_EQ(program.waitForExit(), 1);
    const std::string text = program.readToEnd();
    EXPECT_NE(text.find("Unhandled error: "), std::string::npos) << text;
    EXPECT_NE(text.find("Could not start: "), std::string::npos) << text;
}

TEST(HeadlessProgram, ASigtermDuringABurstOfUploadsStopsCleanly) {
    TempDir home;
    const auto photos = home / "photos";
    // The patient's folder is there beforehand, so the uploads have somewhere to go.
    std::filesystem::create_directories(photos / "user_u1" / "Jean Dupont patient_p1");
    ServerProcess program(home, {"--headless", "--source-folder", photos.string(), "--port", "0"});
    const std::regex serving("on port ([0-9]+)");
    std::smatch match;
    const std::string text = program.readErrorUntil(serving);
    ASSERT_TRUE(std::regex_search(text, match, serving)) << text;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

    const std::string photo = readFile(testDataDir() / "exif" / "mei_Noritsu_Koki_QSS.jpg");
    // Raised by the device threads and read by the test's own thread, hence atomic.
    std::atomic<int> answered{0};
    std::vector<std::thread> devices;
    // Twelve clients upload at once, each under its own file name, IMG_0.jpg to IMG_11.jpg.
    for (int device = 0; device < 12; ++device) {
        devices.emplace_back([&, device] {
            // An exception leaving a thread's function would end the whole test program through
            // std::terminate.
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
    // Waits for the first accepted upload, so that the signal comes when the server is at work and
    // not before the burst has begun.
    while (answered == 0) {
        std::this_thread::yield();
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(30s), 0);  // -1: it crashed (or hung)
    // The threads refer to local variables of this test and must end before those do; destroying a
    // thread that is still joinable would also terminate the program.
    for (auto& device : devices) {
        device.join();
    }
}

}  // namespace
}  // namespace quorvel::test
