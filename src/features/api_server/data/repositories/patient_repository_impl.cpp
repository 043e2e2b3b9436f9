#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/photo_library/photo_library_scanner.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/platform/folder_rename.hpp"
#include "src/core/platform/open_file.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/json.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/core/util/uuid.hpp"
#include "src/features/api_server/data/utils/log_failure.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] PatientRepositoryImpl: ";

DateTime toDateTime(fs::file_time_type fileTime) {
    return DateTime::fromTimePoint(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(fileTime)));
}

DateTime modificationTime(const fs::path& path) {
    return toDateTime(fs::last_write_time(path));
}

// The whole file, or none when there is no file under the name (also when its folder was renamed or
// deleted a moment ago by a concurrent call: the folder is then simply not there any more; and when
// something else than a file has the name, such as a FIFO, which is never waited on).
std::optional<std::string> readFileIfPresent(const fs::path& path) {
    const auto file = OpenFile::openRegular(path);
    return file ? std::optional<std::string>(file->readAll()) : std::nullopt;
}

// A name member of _patient_info.json: a string, or the empty text when absent or null.
std::string readName(const Json& info, const char* key) {
    const auto member = info.find(key);
    if (member == info.end() || member->is_null()) {
        return {};
    }
    if (!member->is_string()) {
        throw std::runtime_error(std::string("\"") + key + "\" of " +
                                 PhotoLibraryLayout::patientInfoFileName + " is neither a string nor null");
    }
    return member->get<std::string>();
}

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// Renames, or gives false when the target name is taken (nothing is changed then).
bool renamedUnlessTaken(const fs::path& from, const fs::path& to) {
    try {
        renameWithoutReplacing(from, to);
        return true;
    } catch (const fs::filesystem_error& error) {
        if (error.code() == std::errc::file_exists) {
            return false;
        }
        throw;
    }
}

// Whether the folder of path lists an entry with exactly path's name, byte for byte; true when it cannot
// be listed, as the safe answer.
bool hasEntryNamed(const fs::path& path) {
    std::error_code error;
    for (const FolderEntry& entry : listFolder(path.parent_path(), error)) {
        if (entry.path.filename() == path.filename()) {
            return true;
        }
    }
    return static_cast<bool>(error);
}

}  // namespace

std::vector<std::string> PatientRepositoryImpl::getAllUserIds() {
    return logFailure(_log, logPrefix, "getAllUserIds", [&] {
        std::vector<std::string> userIds;
        const auto setting = _sourceFolderRepository.getSourceFolderPath();
        const fs::path sourceFolder = setting ? storagePath(pathFromUtf8(*setting)) : fs::path();
        if (!setting || !isDirectory(sourceFolder)) {
            return userIds;
        }
        for (auto& user : PhotoLibraryScanner::users(sourceFolder)) {
            userIds.push_back(std::move(user.userId));
        }
        return userIds;
    });
}

void PatientRepositoryImpl::initUser(const std::string& userId) {
    logFailure(_log, logPrefix, "initUser", [&] {
        const auto userFolder = PhotoLibraryLayout::userFolder(_getSourceFolder(), userId);
        if (!userFolder) {
            throw UserNotFoundError("User folder not found: " + userId);
        }
        if (!fs::exists(*userFolder)) {
            fs::create_directories(*userFolder);
        }
    });
}

std::vector<PatientEntity> PatientRepositoryImpl::getAllPatients(const std::string& userId) {
    return logFailure(_log, logPrefix, "getAllPatients", [&] {
        std::vector<PatientEntity> patients;
        for (const auto& folder : PhotoLibraryScanner::patients(_getUserFolder(userId))) {
            try {
                if (auto patient = _loadPatientFromFolder(folder.path)) {
                    patients.push_back(std::move(*patient));
                }
            } catch (...) {
                _log.logException(
                    std::string(logPrefix) + "Error loading patient from " + utf8Of(folder.path),
                    std::current_exception());
            }
        }
        std::stable_sort(patients.begin(), patients.end(),
                         [](const PatientEntity& a, const PatientEntity& b) {
                             return a.lastModifiedDate > b.lastModifiedDate;
                         });
        return patients;
    });
}

std::optional<PatientEntity> PatientRepositoryImpl::getPatientById(const std::string& userId,
                                                                   const std::string& patientId) {
    return logFailure(_log, logPrefix, "getPatientById", [&]() -> std::optional<PatientEntity> {
        fs::path patientFolder;
        try {
            patientFolder = PatientFolderUtils::findPatientFolderByUuid(_getUserFolder(userId), patientId);
        } catch (const PatientNotFoundError&) {
            return std::nullopt;  // an answer, not a failure: nothing is logged
        }
        return _loadPatientFromFolder(patientFolder);
    });
}

PatientEntity PatientRepositoryImpl::createPatient(const std::string& userId, const std::string& firstName,
                                                   const std::string& lastName) {
    return logFailure(_log, logPrefix, "createPatient", [&] {
        const fs::path userFolder = _getUserFolder(userId);
        const std::string patientId = generateUuidV4();
        const std::string folderName =
            PatientFolderUtils::formatPatientFolderName(patientId, firstName, lastName);
        const fs::path patientFolder = userFolder / pathFromUtf8(folderName);
        if (!fs::create_directory(patientFolder)) {
            throw InvalidStateError("Patient folder already exists: " + folderName);
        }
        try {
            _writePatientInfo(patientFolder, firstName, lastName);
            syncFolder(userFolder);  // the new patient folder's own entry
        } catch (...) {
            // Leave no empty folder behind that would count as a patient nobody can see.
            std::error_code ignored;
            fs::remove(patientFolder, ignored);
            throw;
        }
        return PatientEntity{patientId, firstName, lastName, _computeLastModifiedDate(patientFolder), 0};
    });
}

PatientEntity PatientRepositoryImpl::updatePatient(const std::string& userId, const std::string& patientId,
                                                   const std::string& firstName,
                                                   const std::string& lastName) {
    return logFailure(_log, logPrefix, "updatePatient", [&] {
        const fs::path userFolder = _getUserFolder(userId);
        // Alone with the patient: no photo of it is being written while its folder changes name.
        const auto patientLock = _patientLocks.forRenaming(userFolder, patientId);
        const fs::path current = PatientFolderUtils::findPatientFolderByUuid(userFolder, patientId);
        if (!fs::exists(PhotoLibraryLayout::patientInfoPath(current))) {
            throw PatientNotFoundError("Patient not found: " + patientId);
        }
        // The names are saved first: should the folder keep its old name, they are not lost, and the
        // folder migration can give it the current name later.
        _writePatientInfo(current, firstName, lastName);
        fs::path resulting = current;
        const std::string targetName =
            PatientFolderUtils::formatPatientFolderName(patientId, firstName, lastName);
        const fs::path target = userFolder / pathFromUtf8(targetName);
        if (target.native() != current.native() && fs::exists(current)) {
            if (_renamePatientFolder(current, target)) {
                resulting = target;
                syncFolder(userFolder);
            } else {
                // Never replace or merge into the other folder (a copy of this patient's folder, say): this
                // one keeps its name; the new names are already saved in _patient_info.json.
                _log.logWarning(std::string(logPrefix) + "Folder name already taken, keeping \"" +
                                utf8Of(current.filename()) + "\" instead of \"" + utf8Of(target.filename()) +
                                "\"");
            }
        }
        return PatientEntity{patientId, firstName, lastName, _computeLastModifiedDate(resulting), 0};
    });
}

void PatientRepositoryImpl::deletePatient(const std::string& userId, const std::string& patientId) {
    logFailure(_log, logPrefix, "deletePatient", [&] {
        const fs::path userFolder = _getUserFolder(userId);
        // Alone with the patient: an upload in flight finishes first, and none starts until it is gone.
        const auto patientLock = _patientLocks.forRenaming(userFolder, patientId);
        const fs::path patientFolder = PatientFolderUtils::findPatientFolderByUuid(userFolder, patientId);
        if (!fs::exists(patientFolder)) {
            throw PatientNotFoundError("Patient not found: " + patientId);
        }
        removeFolderTree(patientFolder);
    });
}

std::int64_t PatientRepositoryImpl::migratePatientFolders(const std::string& userId) {
    return logFailure(_log, logPrefix, "migratePatientFolders", [&]() -> std::int64_t {
        fs::path userFolder;
        try {
            userFolder = _getUserFolder(userId);
        } catch (const UserNotFoundError&) {
            return 0;
        }
        std::int64_t count = 0;
        for (const auto& [patientId, folder] : PhotoLibraryScanner::patients(userFolder)) {
            const std::string oldName = utf8Of(folder.filename());
            const auto patient = _loadPatientFromFolder(folder);
            if (!patient) {
                continue;
            }
            const std::string newName =
                PatientFolderUtils::formatPatientFolderName(patientId, patient->firstName, patient->lastName);
            if (newName == oldName) {
                continue;
            }
            try {
                {
                    // Alone with the patient: no photo of it is being written while its folder changes name.
                    const auto patientLock = _patientLocks.forRenaming(userFolder, patientId);
                    const fs::path target = userFolder / pathFromUtf8(newName);
                    if (!_renamePatientFolder(folder, target)) {
                        throw fs::filesystem_error("Folder name already taken", folder, target,
                                                   std::make_error_code(std::errc::file_exists));
                    }
                }
                ++count;
                _log.logInfo("PatientRepositoryImpl: Migrated folder from \"" + oldName + "\" to \"" +
                             newName + "\"");
            } catch (...) {
                _log.logException("PatientRepositoryImpl: Error migrating folder \"" + oldName + "\"",
                                  std::current_exception());
            }
        }
        if (count > 0) {
            syncFolder(userFolder);  // the new names
        }
        return count;
    });
}

fs::path PatientRepositoryImpl::_getSourceFolder() const {
    const auto sourceFolder = _sourceFolderRepository.getSourceFolderPath();
    if (!sourceFolder) {
        throw InvalidStateError("Source folder not configured");
    }
    return storagePath(pathFromUtf8(*sourceFolder));
}

fs::path PatientRepositoryImpl::_getUserFolder(const std::string& userId) const {
    const auto userFolder = PhotoLibraryLayout::userFolder(_getSourceFolder(), userId);
    if (!userFolder || !isDirectory(*userFolder)) {
        throw UserNotFoundError("User folder not found: " + userId);
    }
    return *userFolder;
}

std::optional<PatientEntity> PatientRepositoryImpl::_loadPatientFromFolder(
    const fs::path& patientFolderPath) const {
    auto patientId = PatientFolderUtils::extractPatientIdFromFolderName(utf8Of(patientFolderPath.filename()));
    if (!patientId) {
        return std::nullopt;
    }
    const auto text = readFileIfPresent(PhotoLibraryLayout::patientInfoPath(patientFolderPath));
    if (!text) {
        return std::nullopt;
    }
    const Json info = Json::parse(*text);
    if (!info.is_object()) {
        throw std::runtime_error(std::string(PhotoLibraryLayout::patientInfoFileName) +
                                 " does not hold a JSON object");
    }
    return PatientEntity{std::move(*patientId), readName(info, "firstName"), readName(info, "lastName"),
                         _computeLastModifiedDate(patientFolderPath), 0};
}

DateTime PatientRepositoryImpl::_computeLastModifiedDate(const fs::path& patientFolderPath) const {
    std::optional<DateTime> latest;
    const fs::path medias = PhotoLibraryLayout::subfolder(patientFolderPath, PatientSubfolder::medias);
    std::vector<fs::path> folders;
    if (isDirectory(medias)) {
        folders.push_back(medias);
    }
    std::error_code listingError;
    while (!folders.empty() && !listingError) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        for (const FolderEntry& entry : listFolder(folder, listingError)) {
            if (entry.isLink) {
                continue;  // neither followed nor counted
            }
            if (entry.isFolder) {
                folders.push_back(entry.path);
                continue;
            }
            if (!entry.isFile) {
                continue;
            }
            std::error_code timeError;
            const auto modified = fs::last_write_time(entry.path, timeError);
            if (timeError == std::errc::no_such_file_or_directory) {
                continue;  // deleted since the listing
            }
            if (timeError) {
                _log.logException("PatientRepositoryImpl: Error reading stat for " + utf8Of(entry.path),
                                  std::make_exception_ptr(
                                      fs::filesystem_error("Cannot read file", entry.path, timeError)));
                continue;
            }
            if (const DateTime date = toDateTime(modified); !latest || date > *latest) {
                latest = date;
            }
        }
        if (listingError) {
            _log.logException(
                "PatientRepositoryImpl: Error computing lastModifiedDate for " + utf8Of(patientFolderPath),
                std::make_exception_ptr(fs::filesystem_error("Cannot list folder", folder, listingError)));
        }
    }
    if (latest) {
        return *latest;
    }
    try {
        if (fs::exists(patientFolderPath)) {
            return modificationTime(patientFolderPath);
        }
    } catch (const fs::filesystem_error&) {
        // The folder vanished or cannot be read: the epoch, like a folder that does not exist.
    }
    return DateTime::fromMillisecondsSinceEpoch(0);
}

bool PatientRepositoryImpl::_renamePatientFolder(const fs::path& current, const fs::path& target) {
    if (renamedUnlessTaken(current, target)) {
        return true;
    }
    if (!hasEntryNamed(target)) {
        // The name is taken only through the file system's folding of letter case (or of Unicode forms),
        // maybe by this very folder: a change of case alone on a file system that ignores case, where a
        // rename onto itself would keep the old spelling. Move the folder aside and try again: should the
        // name still be taken, it belongs to another folder and this one goes back. The temporary name
        // ends with the target's name, so the patient is still found by its id meanwhile.
        const std::string asideName = "." + generateUuidV4().substr(0, 8) + " " + utf8Of(target.filename());
        const fs::path aside = current.parent_path() / pathFromUtf8(asideName);
        renameWithoutReplacing(current, aside);
        bool renamed = false;
        try {
            renamed = renamedUnlessTaken(aside, target);
        } catch (...) {
            try {
                renameWithoutReplacing(aside, current);
            } catch (...) {
                // It stays aside, where it is still found by its id.
            }
            throw;
        }
        if (renamed) {
            return true;
        }
        renameWithoutReplacing(aside, current);
    }
    return false;  // another folder bears the name
}

void PatientRepositoryImpl::_writePatientInfo(const fs::path& patientFolderPath, const std::string& firstName,
                                              const std::string& lastName) {
    writeFileAtomically(PhotoLibraryLayout::patientInfoPath(patientFolderPath),
                        toJsonText(Json{{"firstName", firstName}, {"lastName", lastName}}));
}

}  // namespace quorvel
