#include "src/core/platform/package_info.hpp"

#include <filesystem>
#include <string_view>

#include "src/core/util/utf8_path.hpp"

namespace quorvel {
namespace {

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(pathFromUtf8(path), error);
}

}  // namespace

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
