#include "src/core/platform/package_info.hpp"

#include <filesystem>
#include <string_view>

#include "quorvel_version.hpp"

namespace quorvel {
namespace {

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

PackageInfo PackageInfo::ofRunningApplication() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return {QUORVEL_APPLICATION_NAME, error ? std::string() : executablePathFrom(executable.string())};
}

std::string PackageInfo::executablePathFrom(const std::string& reported) {
    constexpr std::string_view replacedMark = " (deleted)";
    if (isFile(reported)) {
        return reported;  // a file whose own name ends with the mark is taken as it is
    }
    if (reported.ends_with(replacedMark)) {
        std::string path = reported.substr(0, reported.size() - replacedMark.size());
        if (isFile(path)) {
            return path;
        }
    }
    return {};
}

}  // namespace quorvel
