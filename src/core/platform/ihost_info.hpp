#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Details of the computer and its operating system, as the devices show them about their server.
class IHostInfo {
  public:
    virtual ~IHostInfo() = default;
    // The operating system's name in lower case: "windows", "linux", "macos".
    [[nodiscard]] virtual std::string operatingSystemName() const = 0;
    // The operating system's own version text, free form (for display, not for parsing); empty when the
    // system does not tell.
    [[nodiscard]] virtual std::string operatingSystemVersion() const = 0;
    // The computer's local host name; empty when the system does not tell.
    [[nodiscard]] virtual std::string localHostName() const = 0;
    // The computer's fully qualified DNS name as the system reports it, or none when it reports none.
    // Throws when reading it fails.
    [[nodiscard]] virtual std::optional<std::string> fullyQualifiedHostName() const = 0;
};

}  // namespace quorvel
