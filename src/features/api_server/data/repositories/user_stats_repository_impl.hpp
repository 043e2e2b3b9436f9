#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "src/core/log/ilog_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// A user's patient and photo counts, straight from the folders on disk. Keeps no state; safe from
// several threads at once.
class UserStatsRepositoryImpl final : public IUserStatsRepository {
  public:
    UserStatsRepositoryImpl(ISourceFolderRepository& sourceFolderRepository, ILogRepository& logRepository)
        : _sourceFolderRepository(sourceFolderRepository), _log(logRepository) {}

    // Every folder of the user whose name carries a patient id counts as a patient, with or without
    // _patient_info.json. A user without a folder has 0 and 0. InvalidStateError "Source folder not
    // configured" when none is set; failures are logged and raised again.
    UserStats getUserStats(const std::string& userId) override;

  private:
    // The .jpg/.jpeg regular files directly in the folder's medias; 0 when it is missing or unreadable.
    static std::int64_t _countPhotos(const std::filesystem::path& patientFolderPath);

    ISourceFolderRepository& _sourceFolderRepository;
    ILogRepository& _log;
};

}  // namespace quorvel
