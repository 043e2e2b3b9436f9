#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"

#include <string>
#include <system_error>

#include "src/core/photo_library/photo_library_scanner.hpp"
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
    for (const fs::path& folder : PhotoLibraryScanner::foldersWrittenTo(sourceFolder)) {
        std::error_code listingError;
        fs::directory_iterator entries(folder, listingError);
        for (; !listingError && entries != fs::directory_iterator(); entries.increment(listingError)) {
            const auto& entry = *entries;
            std::error_code error;
            if (!TemporaryNames::isTemporary(utf8Of(entry.path().filename())) ||
                !entry.is_regular_file(error) || entry.last_write_time(error) >= before || error) {
                continue;
            }
            if (fs::remove(entry.path(), error)) {
                ++removed;
                log.logInfo(std::string(logPrefix) + "Removed " + utf8Of(entry.path()));
            }
        }
    }
    return removed;
}

}  // namespace quorvel
