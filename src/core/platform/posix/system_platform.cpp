/*
 * Picks this system's implementations of the platform interfaces; the make functions hand the
 * caller a new object at each call.
 */
#include "src/core/platform/system_platform.hpp"

#include "src/core/platform/installed_package.hpp"
#include "src/core/platform/posix/posix_file_locks.hpp"
#include "src/core/platform/posix/posix_host_info.hpp"
#include "src/core/platform/xdg_autostart_launch_at_login.hpp"

namespace quorvel {

std::unique_ptr<IFileLocks> makeSystemFileLocks() {
    return std::make_unique<PosixFileLocks>();
}

std::unique_ptr<IHostInfo> makeSystemHostInfo() {
    return std::make_unique<PosixHostInfo>();
}

std::unique_ptr<ILaunchAtLogin> makeSystemLaunchAtLogin() {
    return std::make_unique<XdgAutostartLaunchAtLogin>();
}

std::string systemUpdateDownloadSystem(const std::filesystem::path& programFolder) {
    return updateDownloadSystem(installedPackageFormat(programFolder));
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // The range stops before the null pointer that ends argv, which must not be made into a
    // string. The program name stays first.
    return {argv, argv + argc};
}

}  // namespace quorvel
