/*
 * Sweeps the folders the store writes to and deletes the entries that pass a chain of tests: a
 * regular file, not a link, with a temporary name and old enough. File errors go into error codes,
 * so one file that cannot be removed does not stop the sweep.
 */
#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"

#include <string>
#include <system_error>

#include "src/core/photo_library/photo_library_scanner.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/photo_library/temporary_names.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] LeftoverTemporaryFiles: ";

}  // namespace

std::size_t removeLeftoverTemporaryFiles(const fs::path& sourceFolder, fs::file_time_type before,
                                         ILogRepository& log) {
    std::size_t removed = 0;
    for (const fs::path& folder : PhotoLibraryScanner::foldersWrittenTo(storagePath(sourceFolder))) {
        std::error_code listingError;
        for (const FolderEntry& entry : listFolder(folder, listingError)) {
            std::error_code error;
            // The tests run left to right. A failed time read gives the earliest possible time,
            // which would count as old, so error is checked right after it and the file is kept.
            if (!entry.isFile || entry.isLink || !TemporaryNames::isTemporary(utf8Of(entry.path.filename())) ||
                fs::last_write_time(entry.path, error) >= before || error) {
                continue;
            }
            if (fs::remove(entry.path, error)) {
                ++removed;
                log.logInfo(std::string(logPrefix) + "Removed " + utf8Of(entry.path));
            }
        }
    }
    return removed;
}

}  // namespace quorvel
