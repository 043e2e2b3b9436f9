#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/core/platform/iapp_directories.hpp"
#include "src/core/platform/ipreferences.hpp"
#include "src/core/platform/iprocess_runner.hpp"

namespace quorvel::test {

// The application's data directory at a given place (a temporary folder).
class FixedAppDirectories final : public IAppDirectories {
  public:
    explicit FixedAppDirectories(std::filesystem::path path) : _path(std::move(path)) {}
    [[nodiscard]] std::filesystem::path applicationSupportDirectory() const override { return _path; }

  private:
    std::filesystem::path _path;
};

// Records the programs it is asked to run instead of running them; it can fail to start them.
class FakeProcessRunner final : public IProcessRunner {
  public:
    int run(const std::string& program, const std::vector<std::string>& arguments) override {
        calls.emplace_back(program, arguments);
        if (failToStart) {
            throw std::runtime_error("ProcessException: No such file or directory");
        }
        return exitCode;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    int exitCode{0};
    bool failToStart{false};
};

// Preferences that cannot be read (a broken settings store).
class UnreadablePreferences final : public IPreferences {
  public:
    [[nodiscard]] std::optional<std::string> getString(std::string_view) const override {
        throw std::runtime_error("settings store unreadable");
    }
    void setString(std::string_view, std::string_view) override {}
    void remove(std::string_view) override {}
};

}  // namespace quorvel::test
