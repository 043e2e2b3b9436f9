#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Patient folder names: "{names} patient_{id}" (current form) or "patient_{id}" (no names, or an old
// folder), where {names} is the sanitised first name, a space and the sanitised last name, trimmed. A
// patient folder is found by the id its name carries, whatever its form; the names play no part.
struct PatientFolderUtils {
    static std::string formatPatientFolderName(std::string_view patientId, std::string_view firstName,
                                               std::string_view lastName);
    // Replaces < > : " / \ | ? * with "_", collapses every run of white space (Unicode included) into one
    // space and trims. Nothing else changes.
    static std::string sanitizeFolderName(std::string_view text);
    // The text after the first " patient_" that is not at the very start, else after a leading
    // "patient_"; none otherwise. Case-sensitive.
    static std::optional<std::string> extractPatientIdFromFolderName(std::string_view folderName);
    // The first folder (in listing order) of the user folder whose extracted id equals patientId.
    // UserNotFoundError "User folder not found" when the user folder is missing, PatientNotFoundError
    // "Patient folder not found: <id>" when no folder matches; file system errors pass through.
    static std::filesystem::path findPatientFolderByUuid(const std::filesystem::path& userFolderPath,
                                                         std::string_view patientId);
    // The same folder, or none when there is none or the user folder cannot be read.
    static std::optional<std::filesystem::path> findPatientFolder(const std::filesystem::path& userFolderPath,
                                                                  std::string_view patientId) noexcept;
    // Whether the folder's name carries exactly this patient id.
    static bool carriesPatientId(const std::filesystem::path& folder, std::string_view patientId);
};

}  // namespace quorvel
