/*
 * Remembers found folders in one mutex-guarded map. A lookup tries the map, checks the hit on
 * disk, and otherwise searches the user folder and overwrites the entry. The mutex covers map
 * access only, never disk work.
 */
#include "src/core/photo_library/patient_folder_lookup.hpp"

#include <optional>
#include <system_error>

#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

std::string PatientFolderLookup::_key(const fs::path& userFolderPath, std::string_view patientId) {
    std::string key = utf8Of(userFolderPath);
    // A path cannot contain NUL, so "a" with "bc" and "ab" with "c" get different keys.
    key += '\0';
    key += patientId;
    return key;
}

std::optional<fs::path> PatientFolderLookup::remembered(const fs::path& userFolderPath,
                                                        std::string_view patientId) {
    const std::string key = _key(userFolderPath, patientId);
    std::lock_guard lock(_mutex);
    if (const auto it = _found.find(key); it != _found.end()) {
        return it->second;
    }
    return std::nullopt;
}

fs::path PatientFolderLookup::find(const fs::path& userFolderPath, std::string_view patientId) {
    std::string key = _key(userFolderPath, patientId);
    if (auto folder = remembered(userFolderPath, patientId)) {
        // A failed check counts as a missing folder instead of throwing.
        std::error_code ignored;
        if (fs::is_directory(*folder, ignored)) {
            return *std::move(folder);
        }
    }

    // Two threads may search for the same key at once; the later insert wins. A throw here stores
    // nothing.
    fs::path folder = PatientFolderUtils::findPatientFolderByUuid(userFolderPath, patientId);
    std::lock_guard lock(_mutex);
    if (_found.size() >= _maxRemembered) {
        _found.clear();
    }
    _found.insert_or_assign(std::move(key), folder);
    return folder;
}

}  // namespace quorvel
