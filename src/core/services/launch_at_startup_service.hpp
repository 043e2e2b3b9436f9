#pragma once

#include "src/core/platform/ilaunch_at_login.hpp"
#include "src/core/platform/ipreferences.hpp"
#include "src/core/platform/package_info.hpp"

namespace quorvel {

// Launch at login: registers the application with the system's launch-at-login facility, or removes it,
// and registers it once on its own, at the first run on a user account. The registration lives in the
// system only; isEnabled() always asks the system. Blocking (files or the registry): call it off the GUI
// thread, except at start-up.
class LaunchAtStartupService {
  public:
    // The preference that tells that the first-run default has been applied ("true").
    static constexpr const char* initializedKey = "launch_at_startup_initialized";

    LaunchAtStartupService(ILaunchAtLogin& facility, IPreferences& preferences, PackageInfo packageInfo)
        : _facility(facility), _preferences(preferences), _packageInfo(std::move(packageInfo)) {}

    // Gives the facility the application's name and the full path of the running executable
    // (InvalidStateError when that path is unknown).
    void setup();

    // The first-run default: unless the preference says it was applied, enables launch at login, then
    // records that it was applied. A user who switches it off later stays switched off.
    void ensureDefaultEnabled();

    [[nodiscard]] bool isEnabled() { return _facility.isEnabled(); }
    void setEnabled(bool enabled);

  private:
    ILaunchAtLogin& _facility;
    IPreferences& _preferences;
    const PackageInfo _packageInfo;
};

}  // namespace quorvel
