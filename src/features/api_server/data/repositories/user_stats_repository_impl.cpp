/*
 * Counts by walking the disk on each call: the configured source folder leads to the user's
 * folder, its patients are listed, and the photos of each are added up. No configured source
 * folder is an error, while a configured one without the user's folder simply gives the empty
 * stats.
 */
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"

#include <system_error>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/photo_library/photo_library_scanner.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

UserStats UserStatsRepositoryImpl::getUserStats(const std::string& userId) {
    try {
        const auto sourceFolder = _sourceFolderRepository.getSourceFolderPath();
        if (!sourceFolder) {
            throw InvalidStateError("Source folder not configured");
        }
        const auto userFolder = PhotoLibraryLayout::userFolder(storagePath(pathFromUtf8(*sourceFolder)), userId);
        // With the error_code overload a folder that cannot be examined reads as not a directory
        // instead of throwing, so it ends in empty stats too.
        std::error_code ignored;
        if (!userFolder || !fs::is_directory(*userFolder, ignored)) {
            return UserStats{};
        }
        UserStats stats;
        for (const auto& patient : PhotoLibraryScanner::patients(*userFolder)) {
            ++stats.patientsCount;
            stats.photosCount += _countPhotos(patient.path);
        }
        return stats;
    } catch (...) {
        _log.logException("[DEBUG] UserStatsRepositoryImpl: Error getting user stats",
                          std::current_exception());
        throw;
    }
}

std::int64_t UserStatsRepositoryImpl::_countPhotos(const fs::path& patientFolderPath) {
    std::error_code error;
    std::int64_t count = 0;
    for (const FolderEntry& entry :
         listFolder(PhotoLibraryLayout::subfolder(patientFolderPath, PatientSubfolder::medias), error)) {
        // Subfolders of medias are not entered, and links are left out even when they point to a
        // photo.
        if (entry.isFile && !entry.isLink && PhotoLibraryLayout::isPhotoFileName(utf8Of(entry.path.filename()))) {
            ++count;
        }
    }
    // A listing error discards whatever was counted, so a partial number is never returned.
    return error ? 0 : count;
}

}  // namespace quorvel
