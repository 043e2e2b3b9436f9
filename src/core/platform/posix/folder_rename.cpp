#include "src/core/platform/folder_rename.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>

namespace quorvel {

namespace fs = std::filesystem;

void renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
        throw fs::filesystem_error("Cannot rename", from, to,
                                   std::error_code(error, std::generic_category()));
    }
    // The file system cannot refuse to replace by itself (some network shares): check, then rename. The
    // gap between the two is the best such a file system allows.
    if (std::error_code ec; fs::exists(fs::symlink_status(to, ec))) {
        throw fs::filesystem_error("Cannot rename", from, to, std::make_error_code(std::errc::file_exists));
    }
    fs::rename(from, to);
}

void renameReplacing(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw fs::filesystem_error("Cannot rename", from, to,
                                   std::error_code(errno, std::generic_category()));
    }
}

}  // namespace quorvel
