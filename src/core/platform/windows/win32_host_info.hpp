#pragma once

#include "src/core/platform/ihost_info.hpp"

namespace quorvel {

// The computer and its Windows version, from the system (its own version numbers, not those that it shows
// to programs without a manifest, and the DNS names of the computer).
class Win32HostInfo final : public IHostInfo {
  public:
    [[nodiscard]] std::string operatingSystemName() const override { return "windows"; }
    [[nodiscard]] std::string operatingSystemVersion() const override;
    [[nodiscard]] std::string localHostName() const override;
    [[nodiscard]] std::optional<std::string> fullyQualifiedHostName() const override;
};

}  // namespace quorvel
