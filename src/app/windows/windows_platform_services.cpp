/*
 * Builds the Windows implementations behind the platform interfaces and hands their ownership to
 * the caller.
 */
#include "src/app/windows/windows_platform_services.hpp"

#include "src/core/platform/json_file_preferences.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/platform/windows/win32_app_directories.hpp"
#include "src/core/platform/windows/win32_process_runner.hpp"

namespace quorvel {

PlatformServices windowsPlatformServices() {
    PlatformServices platform;
    auto directories = std::make_unique<Win32AppDirectories>();
    // The settings path must be read before directories is moved into the result below; after the
    // move the pointer is null.
    platform.preferences = std::make_unique<JsonFilePreferences>(directories->settingsDirectory() /
                                                                 JsonFilePreferences::fileName);
    platform.clock = std::make_unique<SystemClock>();
    platform.appDirectories = std::move(directories);
    platform.processRunner = std::make_unique<Win32ProcessRunner>();
    platform.fileLocks = makeSystemFileLocks();
    return platform;
}

// Each call makes a separate object, independent of the one held by a PlatformServices.
std::unique_ptr<IAppDirectories> windowsAppDirectories() {
    return std::make_unique<Win32AppDirectories>();
}

}  // namespace quorvel
