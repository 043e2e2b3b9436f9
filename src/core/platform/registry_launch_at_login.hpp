#pragma once

#include <optional>

#include "src/core/platform/ilaunch_at_login.hpp"
#include "src/core/platform/iregistry.hpp"

namespace quorvel {

// Launch at login on Windows: the current user's Run entry, a text value named after the application
// whose data is the executable's path (no quotes, no arguments), and beside it the approval that the
// system's start-up settings keep (StartupApproved\Run: 12 bytes, the low bit of the first one set when
// the user switched the entry off there).
class RegistryLaunchAtLogin final : public ILaunchAtLogin {
  public:
    static constexpr const char* runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* approvalKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

    explicit RegistryLaunchAtLogin(IRegistry& registry) : _registry(registry) {}

    void setup(LaunchAtLoginEntry entry) override { _entry = std::move(entry); }
    void enable() override;
    void disable() override;
    // The Run value of that name equals the executable's path, and the approval is absent, shorter than 2
    // bytes, or has the low bit of its first byte clear.
    [[nodiscard]] bool isEnabled() override;

  private:
    IRegistry& _registry;
    std::optional<LaunchAtLoginEntry> _entry;
};

}  // namespace quorvel
