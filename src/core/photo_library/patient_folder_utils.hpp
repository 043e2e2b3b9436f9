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
    // The folder name in the current form, one that every system takes (PortableNames): {names} that
    // would make a device name get "_" after the device ("Con. Dupont" gives "Con_. Dupont"), and are
    // shortened, never inside a character and without a space left at their end, so that the whole name
    // fits PortableNames::maxNameBytes; the id is kept whole. Names that leave nothing give "patient_{id}".
    static std::string formatPatientFolderName(std::string_view patientId, std::string_view firstName,
                                               std::string_view lastName);
    // Collapses every run of white space (Unicode included) into one space, trims, and replaces what
    // Windows refuses in a name (< > : " / \ | ? * and the other control characters) with "_". Nothing
    // else changes.
    static std::string sanitizeFolderName(std::string_view text);
    // The text after the first " patient_" that is not at the very start, else after a leading
    // "patient_"; none otherwise. Case-sensitive.
    static std::optional<std::string> extractPatientIdFromFolderName(std::string_view folderName);
    // The folder of the user folder whose extracted id equals patientId. When several do (a copy of a patient
    // folder made by hand), the first one, in listing order, that holds _patient_info.json, else the first:
    // the listing order differs between file systems, the patient's own folder does not.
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
