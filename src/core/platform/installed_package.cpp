/*
 * Reads the package format recorded beside the program and maps it to a download kind.
 */
#include "src/core/platform/installed_package.hpp"

#include <fstream>

#include "src/core/util/text.hpp"

namespace quorvel {

std::string installedPackageFormat(const std::filesystem::path& programFolder) {
    std::ifstream file(programFolder / packageFormatFileName);
    std::string line;
    // An empty file fails getline and so reads like a missing one.
    if (!file || !std::getline(file, line)) {
        return {};
    }
    return std::string(trimAscii(line));
}

std::string updateDownloadSystem(const std::string& packageFormat) {
    return packageFormat == "deb" ? "linux-deb" : std::string();
}

}  // namespace quorvel
