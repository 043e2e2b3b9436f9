#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"

namespace quorvel {

// Gives every patient folder of every user under the source folder the current name form, user after user
// (for the settings card and the command line), holding a lease on the source folder meanwhile. Blocks
// (run it on the work pool).
class MigratePatientFoldersUseCase {
  public:
    MigratePatientFoldersUseCase(IPatientRepository& patientRepository, ILogRepository& logRepository,
                                 SourceFolderLockService& folderLock)
        : _patientRepository(patientRepository), _log(logRepository), _folderLock(folderLock) {}

    // The number of folders renamed over all users, or none when no user folder was found. A user whose run
    // fails is logged and counts for nothing; the next user follows. Other failures (the source folder
    // cannot be listed; SourceFolderInUseError: another process holds the folder, nothing is renamed) are
    // raised.
    std::optional<std::int64_t> execute();

    // The ids of the user folders directly in the source folder, in listing order; empty when no source
    // folder is set or it does not exist (IPatientRepository::getAllUserIds).
    [[nodiscard]] std::vector<std::string> getAllUserIds() const;

    // What the user is told of a migration's outcome.
    static std::string outcomeText(const std::optional<std::int64_t>& total);

  private:
    IPatientRepository& _patientRepository;
    ILogRepository& _log;
    SourceFolderLockService& _folderLock;
};

}  // namespace quorvel
