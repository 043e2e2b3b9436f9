#pragma once

#include <chrono>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace quorvel::test {

using namespace std::chrono_literals;

// The built program (QUORVEL_SERVER_APP) run as a child process with its own configuration and data
// folders; its standard error, and its standard output with outputToPipe, is read through a pipe.
class ProgramProcess {
  public:
    ProgramProcess(const TempDir& home, std::vector<std::string> arguments, bool outputToPipe = false) {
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
        if (outputToPipe) {
            posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        const auto argv = pointers(arguments);
        const auto envp = pointers(environment);
        EXPECT_EQ(::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errorPipe[1]);
        _stderr = errorPipe[0];
    }
    ~ProgramProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_stderr);
    }

    // Standard error up to the line that matches (or what came before the timeout).
    std::string readErrorUntil(const std::regex& pattern, std::chrono::milliseconds timeout = 10s) {
        return _read(timeout, [&] { return std::regex_search(_errorText, pattern); });
    }

    // Everything it wrote, once it has closed the pipe (ended), or what came before the timeout.
    std::string readToEnd(std::chrono::milliseconds timeout = 10s) {
        return _read(timeout, [] { return false; });
    }

    void signal(int number) { ::kill(_pid, number); }

    [[nodiscard]] pid_t pid() const noexcept { return _pid; }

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
    // Reads standard error until `done`, the end of the pipe or the timeout.
    template <typename Done>
    std::string _read(std::chrono::milliseconds timeout, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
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

}  // namespace quorvel::test
