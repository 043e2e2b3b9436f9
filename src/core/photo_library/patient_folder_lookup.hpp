#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvel {

// Finds patient folders as PatientFolderUtils::findPatientFolderByUuid does, without listing the whole
// user folder at every request: listing a user folder of a few hundred patients costs a hundred
// microseconds or more (ext4 hashes every name of a folder at each listing), more than the rest of a
// photo request. The folder found last for a user folder and patient id is remembered and used again
// only after checking that it is still a folder; a folder renamed, moved or removed (by the app or by
// hand) is looked up afresh, and so are folders never seen. Safe to call from several threads at once.
class PatientFolderLookup {
  public:
    // Past this many folders, all are forgotten and found afresh.
    explicit PatientFolderLookup(std::size_t maxRemembered = 4096) : _maxRemembered(maxRemembered) {}

    // The same result and the same errors as findPatientFolderByUuid, except that a folder found before
    // is kept while it exists, even when a second folder with the same id appears later.
    std::filesystem::path find(const std::filesystem::path& userFolderPath, std::string_view patientId);

    // The folder found before for this user folder and patient id, unchecked (it may be gone): for a
    // caller that proves it is still there by opening a file inside it.
    std::optional<std::filesystem::path> remembered(const std::filesystem::path& userFolderPath,
                                                    std::string_view patientId);

  private:
    static std::string _key(const std::filesystem::path& userFolderPath, std::string_view patientId);

    const std::size_t _maxRemembered;
    std::mutex _mutex;
    std::unordered_map<std::string, std::filesystem::path> _found;  // "<user folder>\0<patient id>"
};

}  // namespace quorvel
