#pragma once

#include <optional>
#include <string>

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

// What launch at login registers: the application's name and the full path of its executable, started
// without arguments.
struct LaunchAtLoginEntry {
    std::string applicationName;
    std::string executablePath;  // UTF-8
};

// The system's launch-at-login facility for the current user. setup() gives it the entry it registers;
// the other operations throw InvalidStateError before it, and throw on a failure of the system.
class ILaunchAtLogin {
  public:
    virtual ~ILaunchAtLogin() = default;

    virtual void setup(LaunchAtLoginEntry entry) = 0;
    // Registers the application: it starts when the user logs in.
    virtual void enable() = 0;
    // Removes the registration, if any.
    virtual void disable() = 0;
    // Whether the application is registered, with this executable, and allowed to start.
    [[nodiscard]] virtual bool isEnabled() = 0;
};

// The entry given to setup(), for the facilities' operations; InvalidStateError before setup().
inline const LaunchAtLoginEntry& requireSetUp(const std::optional<LaunchAtLoginEntry>& entry) {
    if (!entry) {
        throw InvalidStateError("Launch at login is not set up");
    }
    return *entry;
}

}  // namespace quorvel
