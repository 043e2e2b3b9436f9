/*
 * Remembers where a patient's folder was found and uses that path only while it is still a
 * directory; otherwise the folder is searched for again. The mutex guards only the map, so the
 * disk calls of one thread do not hold up the others.
 */
#include "src/features/api_server/data/utils/patient_folder_lookup.hpp"

#include <optional>
#include <system_error>

#include "src/features/api_server/data/utils/patient_folder_utils.hpp"

namespace quorvel {

namespace fs = std::filesystem;

fs::path PatientFolderLookup::find(const fs::path& userFolderPath, std::string_view patientId) {
    std::string key = userFolderPath.native();
    // A path cannot contain a null character, so this separator keeps different pairs of folder
    // and id from forming one key.
    key += '\0';
    key += patientId;

    std::optional<fs::path> remembered;
    {
        std::lock_guard lock(_mutex);
        if (const auto it = _found.find(key); it != _found.end()) {
            remembered = it->second;
        }
    }
    if (remembered) {
        std::error_code ignored;
        if (fs::is_directory(*remembered, ignored)) {
            return *std::move(remembered);
        }
    }

    fs::path folder = PatientFolderUtils::findPatientFolderByUuid(userFolderPath, patientId);
    std::lock_guard lock(_mutex);
    // At the limit the whole map is emptied; a forgotten folder only costs a new search.
    if (_found.size() >= _maxRemembered) {
        _found.clear();
    }
    _found.insert_or_assign(std::move(key), folder);
    return folder;
}

}  // namespace quorvel
