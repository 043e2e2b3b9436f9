/*
 * Takes a lease on the source folder, lists its users and has the patient repository migrate them
 * one by one, adding up the counts. The result separates "no user found" (no value) from "nothing
 * renamed" (0), and outcomeText relies on that difference for its wording.
 */
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

std::optional<std::int64_t> MigratePatientFoldersUseCase::execute() {
    // Declared outside the try block so that the lease lasts until execute returns, covering both
    // the listing and the whole loop.
    SourceFolderLockService::Lease lease;
    try {
        lease = _folderLock.acquire();
    } catch (const InvalidStateError&) {
        return std::nullopt;  // the source folder is missing: no user in it
    }
    const std::vector<std::string> userIds = getAllUserIds();
    if (userIds.empty()) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    for (const std::string& userId : userIds) {
        // The try block is inside the loop, so one user's failure does not stop the rest. If three
        // users give 3, a failure and 2, the total is 5.
        try {
            const std::int64_t count = _patientRepository.migratePatientFolders(userId);
            total += count;
            _log.logInfo("MigratedPatientFoldersCard: Migrated " + std::to_string(count) +
                         " folders for user " + userId);
        } catch (...) {
            _log.logException("MigratePatientFoldersCard: Error migrating user " + userId,
                              std::current_exception());
        }
    }
    return total;
}

std::vector<std::string> MigratePatientFoldersUseCase::getAllUserIds() const {
    return _patientRepository.getAllUserIds();
}

std::string MigratePatientFoldersUseCase::outcomeText(const std::optional<std::int64_t>& total) {
    if (!total) {
        return "Aucun utilisateur trouvé dans le dossier source";
    }
    if (*total == 0) {
        return "Aucun dossier à migrer (tous les dossiers sont déjà à jour)";
    }
    return "Migration terminée : " + std::to_string(*total) + " dossier(s) renommé(s)";
}

}  // namespace quorvel
