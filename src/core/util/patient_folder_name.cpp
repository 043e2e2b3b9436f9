/*
 * Takes the id by text search alone and does not check it, so "patient_" yields an empty id rather
 * than none.
 */
#include "src/core/util/patient_folder_name.hpp"

namespace quorvel {

std::optional<std::string> patientIdFromFolderName(std::string_view folderName) {
    constexpr std::string_view patientPrefix = "patient_";
    constexpr std::string_view patientMarker = " patient_";
    const std::size_t marker = folderName.find(patientMarker);
    if (marker != std::string_view::npos && marker > 0) {
        // "Ann patient_7" has its marker at 3, so the id starts at 12.
        return std::string(folderName.substr(marker + patientMarker.size()));
    }
    if (folderName.starts_with(patientPrefix)) {
        return std::string(folderName.substr(patientPrefix.size()));
    }
    return std::nullopt;
}

}  // namespace quorvel
