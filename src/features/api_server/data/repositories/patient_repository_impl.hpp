#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/photo_library/patient_locks.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// Users and patients as folders under the source folder, where PhotoLibraryLayout places them: one folder
// per user, holding one folder per patient ("{names} patient_{id}"), the names in _patient_info.json. Keeps
// no state; every call reads the disk afresh, so calls from several threads at once are safe. Every operation
// logs its failure and raises it again.
//
// Renaming or deleting a patient folder takes the patient's lock alone (PatientLocks), so it never
// happens under a writer of that patient's photos. A new or renamed patient folder and
// _patient_info.json are synced to disk before the call returns.
class PatientRepositoryImpl final : public IPatientRepository {
  public:
    PatientRepositoryImpl(ISourceFolderRepository& sourceFolderRepository, ILogRepository& logRepository,
                          PatientLocks& patientLocks)
        : _sourceFolderRepository(sourceFolderRepository), _log(logRepository), _patientLocks(patientLocks) {}

    std::vector<std::string> getAllUserIds() override;
    void initUser(const std::string& userId) override;
    std::vector<PatientEntity> getAllPatients(const std::string& userId) override;
    std::optional<PatientEntity> getPatientById(const std::string& userId,
                                                const std::string& patientId) override;
    PatientEntity createPatient(const std::string& userId, const std::string& firstName,
                                const std::string& lastName) override;
    PatientEntity updatePatient(const std::string& userId, const std::string& patientId,
                                const std::string& firstName, const std::string& lastName) override;
    void deletePatient(const std::string& userId, const std::string& patientId) override;
    // Works from one listing of the user folder. Each folder is renamed with its patient's lock held alone;
    // a folder that cannot be renamed (its new name taken, the folder gone) is logged and skipped. A broken
    // _patient_info.json ends the run for the user (logged, raised); folders renamed before keep their names.
    std::int64_t migratePatientFolders(const std::string& userId) override;

  private:
    // InvalidStateError "Source folder not configured" when none is set.
    [[nodiscard]] std::filesystem::path _getSourceFolder() const;
    // The user's folder; UserNotFoundError "User folder not found: <id>" when it does not exist or when the
    // id could name something else than one folder of the source folder.
    [[nodiscard]] std::filesystem::path _getUserFolder(const std::string& userId) const;
    // None when the folder has no _patient_info.json or its name carries no id; throws on a broken file.
    [[nodiscard]] std::optional<PatientEntity> _loadPatientFromFolder(
        const std::filesystem::path& patientFolderPath) const;
    // The latest modification time of the regular files under medias (recursively, links not followed),
    // else the folder's own time, else the epoch. Never fails: problems are logged.
    [[nodiscard]] DateTime _computeLastModifiedDate(const std::filesystem::path& patientFolderPath) const;
    // Gives the patient folder the name of `target` without ever replacing or merging into another
    // folder; false when another folder holds the name (the folder keeps its current name then).
    bool _renamePatientFolder(const std::filesystem::path& current, const std::filesystem::path& target);

    static void _writePatientInfo(const std::filesystem::path& patientFolderPath,
                                  const std::string& firstName, const std::string& lastName);

    ISourceFolderRepository& _sourceFolderRepository;
    ILogRepository& _log;
    PatientLocks& _patientLocks;
};

}  // namespace quorvel
