/*
 * Turns the error code of the other listFolder into an exception, dropping entries read before the
 * failure.
 */
#include "src/core/platform/folder_entries.hpp"

namespace quorvel {

namespace fs = std::filesystem;

std::vector<FolderEntry> listFolder(const fs::path& folder) {
    std::error_code error;
    auto entries = listFolder(folder, error);
    if (error) {
        throw fs::filesystem_error("Cannot list folder", folder, error);
    }
    return entries;
}

}  // namespace quorvel
