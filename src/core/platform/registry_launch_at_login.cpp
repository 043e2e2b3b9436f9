#include "src/core/platform/registry_launch_at_login.hpp"

namespace quorvel {
namespace {

// Whether the Run command starts this executable: its quoted path, alone or followed by arguments, or its
// bare path alone (a bare path followed by anything cannot be told apart from a longer path).
bool startsExecutable(const std::string& command, const std::string& executablePath) {
    const std::string quoted = RegistryLaunchAtLogin::runCommand(executablePath);
    return command == executablePath || command == quoted || command.starts_with(quoted + " ");
}

}  // namespace

std::string RegistryLaunchAtLogin::runCommand(const std::string& executablePath) {
    return "\"" + executablePath + "\"";
}

void RegistryLaunchAtLogin::setup(LaunchAtLoginEntry entry) {
    _entry = std::move(entry);
    if (_registry.readText(runKey, _entry->applicationName) == _entry->executablePath) {
        _registry.writeText(runKey, _entry->applicationName, runCommand(_entry->executablePath));
    }
}

void RegistryLaunchAtLogin::enable() {
    const LaunchAtLoginEntry& entry = requireSetUp(_entry);
    _registry.writeText(runKey, entry.applicationName, runCommand(entry.executablePath));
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
    const auto command = _registry.readText(runKey, entry.applicationName);
    if (!command || !startsExecutable(*command, entry.executablePath)) {
        return false;
    }
    const auto approval = _registry.readBytes(approvalKey, entry.applicationName);
    return !approval || approval->size() < 2 || ((*approval)[0] & 1) == 0;
}

}  // namespace quorvel
