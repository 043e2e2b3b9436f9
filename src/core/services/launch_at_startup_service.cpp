/*
 * Passes the program's name and path to the system's launch-at-login facility and switches the
 * registration on or off.
 */
#include "src/core/services/launch_at_startup_service.hpp"

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

void LaunchAtStartupService::setup() {
    if (_packageInfo.executablePath.empty()) {
        throw InvalidStateError("The path of the running executable is unknown");
    }
    _facility.setup({_packageInfo.applicationName, _packageInfo.executablePath});
}

void LaunchAtStartupService::ensureDefaultEnabled() {
    if (_preferences.getString(initializedKey) == "true") {
        return;
    }
    _facility.enable();
    // Recorded only after enable() returns: if that throws, the next call tries the default again.
    _preferences.setString(initializedKey, "true");
}

void LaunchAtStartupService::setEnabled(bool enabled) {
    if (enabled) {
        _facility.enable();
    } else {
        _facility.disable();
    }
}

}  // namespace quorvel
