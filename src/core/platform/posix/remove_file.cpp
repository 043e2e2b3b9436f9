#include "src/core/platform/remove_file.hpp"

#include <cerrno>
#include <system_error>

#include <unistd.h>

namespace quorvel {

void removeFile(const std::filesystem::path& path) {
    // unlink refuses folders, where std::filesystem::remove would take an empty one.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw std::filesystem::filesystem_error("Cannot delete file", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

}  // namespace quorvel
