#pragma once

#include <optional>
#include <string>

#include "src/core/platform/ilaunch_at_login.hpp"
#include "src/core/platform/iregistry.hpp"

namespace quorvel {

// Launch at login on Windows: the current user's Run entry, a text value named after the application
// whose data is the command that starts it: the executable's path in double quotes (unquoted, a path with
// blanks such as C:\Program Files\... would be read as C:\Program plus arguments), and beside it the
// approval that the system's start-up settings keep (StartupApproved\Run: 12 bytes, the low bit of the
// first one set when the user switched the entry off there).
//
// Earlier versions wrote the path without quotes: setup() rewrites such an entry of this executable quoted.
class RegistryLaunchAtLogin final : public ILaunchAtLogin {
  public:
    static constexpr const char* runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* approvalKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

    explicit RegistryLaunchAtLogin(IRegistry& registry) : _registry(registry) {}

    void setup(LaunchAtLoginEntry entry) override;
    void enable() override;
    void disable() override;
    // The Run value of that name starts the executable (its quoted path, arguments after it allowed, or its
    // bare path as earlier versions wrote it), and the approval is absent, shorter than 2 bytes, or has the
    // low bit of its first byte clear.
    [[nodiscard]] bool isEnabled() override;

    // The Run value's command for an executable: its path in double quotes.
    [[nodiscard]] static std::string runCommand(const std::string& executablePath);

  private:
    IRegistry& _registry;
    std::optional<LaunchAtLoginEntry> _entry;
};

}  // namespace quorvel
