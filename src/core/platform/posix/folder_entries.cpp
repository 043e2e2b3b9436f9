#include "src/core/platform/folder_entries.hpp"

namespace quorvel {

namespace fs = std::filesystem;

std::vector<FolderEntry> listFolder(const fs::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    fs::directory_iterator iterator(folder, error);
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        // The entry's own type comes with the listing; only a link costs a look at what it names.
        std::error_code typeError;
        const fs::file_type own = iterator->symlink_status(typeError).type();
        const bool isLink = own == fs::file_type::symlink;
        const fs::file_type named = isLink ? iterator->status(typeError).type() : own;
        entries.push_back(
            {iterator->path(), isLink, named == fs::file_type::directory, named == fs::file_type::regular});
    }
    return entries;
}

void removeFolderTree(const fs::path& folder) {
    fs::remove_all(folder);
}

fs::path storagePath(const fs::path& path) {
    return path;
}

}  // namespace quorvel
