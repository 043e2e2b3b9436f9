/*
 * Names the running application from the build's constant and its executable from the
 * /proc/self/exe link, with an empty path when the link cannot be read.
 */
#include "src/core/platform/package_info.hpp"

#include <filesystem>
#include <system_error>

#include "quorvel_version.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

PackageInfo PackageInfo::ofRunningApplication() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return {QUORVEL_APPLICATION_NAME, error ? std::string() : executablePathFrom(utf8Of(executable))};
}

}  // namespace quorvel
