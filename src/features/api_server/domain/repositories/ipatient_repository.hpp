#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/features/api_server/domain/entities/patient_entity.hpp"

namespace quorvel {

// Users and patients as folders under the source folder. Every call reads the disk afresh; calls block
// (run them on the work pool) and are safe from several threads. User ids arrive percent-decoded.
// Failures are logged and raised again (InvalidStateError for the contract's missing/unconfigured cases).
class IPatientRepository {
  public:
    virtual ~IPatientRepository() = default;
    // The ids of the user folders directly in the source folder, in listing order; empty when no source
    // folder is set or it does not exist. Raises when the source folder cannot be listed.
    virtual std::vector<std::string> getAllUserIds() = 0;
    virtual void initUser(const std::string& userId) = 0;
    // Newest first by last modification.
    virtual std::vector<PatientEntity> getAllPatients(const std::string& userId) = 0;
    // None when no folder carries the id.
    virtual std::optional<PatientEntity> getPatientById(const std::string& userId,
                                                        const std::string& patientId) = 0;
    virtual PatientEntity createPatient(const std::string& userId, const std::string& firstName,
                                        const std::string& lastName) = 0;
    virtual PatientEntity updatePatient(const std::string& userId, const std::string& patientId,
                                        const std::string& firstName, const std::string& lastName) = 0;
    virtual void deletePatient(const std::string& userId, const std::string& patientId) = 0;
    // Gives every patient folder of the user the current name form, from the names in its
    // _patient_info.json; the number of folders renamed. A folder whose new name is taken (or cannot be
    // given) keeps its name and is logged; 0 when the user folder does not exist.
    virtual std::int64_t migratePatientFolders(const std::string& userId) = 0;
};

}  // namespace quorvel
