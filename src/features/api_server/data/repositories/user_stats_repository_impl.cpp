#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"

#include <system_error>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/file_name_utils.hpp"
#include "src/features/api_server/data/utils/patient_folder_utils.hpp"
#include "src/features/api_server/domain/constants/supported_media_extensions.hpp"

namespace quorvel {

namespace fs = std::filesystem;

UserStats UserStatsRepositoryImpl::getUserStats(const std::string& userId) {
    try {
        const auto sourceFolder = _sourceFolderRepository.getSourceFolderPath();
        if (!sourceFolder) {
            throw InvalidStateError("Source folder not configured");
        }
        const fs::path userFolder = fs::path(*sourceFolder) / ("user_" + userId);
        std::error_code ignored;
        if (!FileNameUtils::isSafePathComponent(userId) || !fs::is_directory(userFolder, ignored)) {
            return UserStats{};
        }
        UserStats stats;
        for (const auto& entry : fs::directory_iterator(userFolder)) {
            if (!fs::is_directory(entry.path(), ignored) ||
                !PatientFolderUtils::extractPatientIdFromFolderName(entry.path().filename().string())) {
                continue;
            }
            ++stats.patientsCount;
            stats.photosCount += _countPhotos(entry.path());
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
    fs::directory_iterator entries(patientFolderPath / "medias", error);
    std::int64_t count = 0;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code typeError;
        if (fs::is_regular_file(entries->symlink_status(typeError)) &&
            SupportedMediaExtensions::isSupportedExtension(
                FileNameUtils::extension(entries->path().filename().string()))) {
            ++count;
        }
    }
    return error ? 0 : count;
}

}  // namespace quorvel
