/*
 * Makes the Windows implementations of the platform interfaces and passes each to the caller, who
 * owns it. Launch at login goes through a wrapper class that keeps the registry object together
 * with the facility built on it. The program's arguments are taken from the system's wide command
 * line, because argv has already been through the code page and may have lost characters.
 */
#include "src/core/platform/system_platform.hpp"

#include "src/core/platform/registry_launch_at_login.hpp"
#include "src/core/platform/windows/win32_file_locks.hpp"
#include "src/core/platform/windows/win32_host_info.hpp"
#include "src/core/platform/windows/win32_paths.hpp"
#include "src/core/platform/windows/win32_registry.hpp"
// clang-format off
#include "src/core/platform/windows/windows_api.hpp"
#include <shellapi.h>  // after <windows.h>, which it needs
// clang-format on

namespace quorvel {

namespace {

// The Run key's facility with the registry it writes to.
class SystemRegistryLaunchAtLogin final : public ILaunchAtLogin {
  public:
    void setup(LaunchAtLoginEntry entry) override { _launchAtLogin.setup(std::move(entry)); }
    void enable() override { _launchAtLogin.enable(); }
    void disable() override { _launchAtLogin.disable(); }
    [[nodiscard]] bool isEnabled() override { return _launchAtLogin.isEnabled(); }

  private:
    // Stays above _launchAtLogin: members are built in the order of declaration and destroyed in
    // reverse, so the registry exists before its user and outlives it.
    Win32Registry _registry;
    RegistryLaunchAtLogin _launchAtLogin{_registry};
};

}  // namespace

std::unique_ptr<IFileLocks> makeSystemFileLocks() {
    return std::make_unique<Win32FileLocks>();
}

std::unique_ptr<IHostInfo> makeSystemHostInfo() {
    return std::make_unique<Win32HostInfo>();
}

std::unique_ptr<ILaunchAtLogin> makeSystemLaunchAtLogin() {
    return std::make_unique<SystemRegistryLaunchAtLogin>();
}

std::string systemUpdateDownloadSystem(const std::filesystem::path& /*programFolder*/) {
    return "windows";
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};  // out of memory: the code page's text is all there is
    }
    std::vector<std::string> arguments;
    // The array is ours to free with LocalFree, and converting or storing an argument can throw,
    // so both ways out free it.
    try {
        for (int i = 0; i < count; ++i) {
            arguments.push_back(utf8FromWide(wide[i]));
        }
    } catch (...) {
        LocalFree(wide);
        throw;
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace quorvel
