#include "src/core/platform/registry_launch_at_login.hpp"

namespace quorvel {

void RegistryLaunchAtLogin::enable() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    _registry.writeText(runKey, entry.applicationName, entry.executablePath);
    IRegistry::Bytes approved(12, 0);
    approved[0] = 2;
    _registry.writeBytes(approvalKey, entry.applicationName, approved);
}

void RegistryLaunchAtLogin::disable() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    _registry.deleteValue(runKey, entry.applicationName);
    _registry.deleteValue(approvalKey, entry.applicationName);
}

bool RegistryLaunchAtLogin::isEnabled() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    if (_registry.readText(runKey, entry.applicationName) != entry.executablePath) {
        return false;
    }
    const auto approval = _registry.readBytes(approvalKey, entry.applicationName);
    return !approval || approval->size() < 2 || ((*approval)[0] & 1) == 0;
}

}  // namespace quorvel
