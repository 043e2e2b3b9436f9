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
#include "tests/support/multipart_body.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The program with its own configuration and data folders; its standard error is read through a pipe.
class ServerProcess {
  public:
    ServerProcess(const TempDir& home, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUORVEL_SERVER_APP);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            if (!text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("XDG_DATA_HOME=")) {
                environment.emplace_back(text);
            }
        }
        environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        environment.push_back("XDG_DATA_HOME=" + (home / "data").string());

        int errorPipe[2];
        EXPECT_EQ(::pipe2(errorPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const auto argv = pointers(arguments);
        const auto envp = pointers(environment);
        EXPECT_EQ(::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errorPipe[1]);
        _stderr = errorPipe[0];
    }
    ~ServerProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_stderr);
    }

    // Standard error up to the line that matches (or what came before the timeout).
    std::string readErrorUntil(const std::regex& pattern, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!std::regex_search(_errorText, pattern) && std::chrono::steady_clock::now() < deadline) {
            pollfd descriptor{_stderr, POLLIN, 0};
            if (::poll(&descriptor, 1, 100) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t count = ::read(_stderr, chunk, sizeof(chunk));
            if (count <= 0) {
                break;
            }
            _errorText.append(chunk, static_cast<std::size_t>(count));
        }
        return _errorText;
    }

    void signal(int number) { ::kill(_pid, number); }

    // The exit code, once the program has ended (-1 when it did not end within the timeout or crashed).
    int waitForExit(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    }

    pid_t _pid{-1};
    int _stderr{-1};
    std::string _errorText;
};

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
