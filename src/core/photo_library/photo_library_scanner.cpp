/*
 * Lists users, patients, photos and writable folders by reading directories and sorting their
 * entries by name and kind. Users and patients come from a single listing each, and a failure
 * there reaches the caller as an exception. The photo search and the list of writable folders go
 * through entriesOf instead, so an unreadable folder costs only its own contents.
 */
#include "src/core/photo_library/photo_library_scanner.hpp"

#include <system_error>
#include <utility>

#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// A folder itself, not a link to one.
bool isOwnFolder(const FolderEntry& entry) {
    // A link can point to a folder above itself, and a walk that entered it might never end.
    return entry.isFolder && !entry.isLink;
}

// The entries of a folder; those read before a failure.
std::vector<FolderEntry> entriesOf(const fs::path& folder) {
    std::error_code ignored;
    return listFolder(folder, ignored);
}

}  // namespace

std::vector<PhotoLibraryScanner::UserFolder> PhotoLibraryScanner::users(const fs::path& sourceFolder) {
    std::vector<UserFolder> users;
    for (const FolderEntry& entry : listFolder(sourceFolder)) {
        auto userId = PhotoLibraryLayout::userIdFromFolderName(utf8Of(entry.path.filename()));
        // The name alone is not enough, since a plain file may also be called "user_7".
        if (userId && entry.isFolder) {
            users.push_back({*std::move(userId), entry.path});
        }
    }
    return users;
}

std::vector<PhotoLibraryScanner::PatientFolder> PhotoLibraryScanner::patients(const fs::path& userFolder) {
    std::vector<PatientFolder> patients;
    for (const FolderEntry& entry : listFolder(userFolder)) {
        if (!entry.isFolder) {
            continue;
        }
        if (auto patientId = PatientFolderUtils::extractPatientIdFromFolderName(utf8Of(entry.path.filename()))) {
            patients.push_back({*std::move(patientId), entry.path});
        }
    }
    return patients;
}

std::vector<fs::path> PhotoLibraryScanner::photos(const fs::path& sourceFolder, std::stop_token stop) {
    std::vector<fs::path> photos;
    std::error_code missing;
    // With the error code, a source folder that is missing or cannot be examined gives an empty
    // list instead of an exception.
    if (!fs::exists(sourceFolder, missing)) {
        return photos;
    }
    const fs::path mediasName = PhotoLibraryLayout::subfolderName(PatientSubfolder::medias);
    // Every folder below the source folder, depth first in listing order, links not followed: the listings
    // of the folders being walked, each with the index of its next entry.
    std::vector<std::pair<std::vector<FolderEntry>, std::size_t>> walked;
    walked.emplace_back(entriesOf(sourceFolder), 0);
    while (!walked.empty()) {
        auto& [entries, next] = walked.back();
        // A finished listing is dropped, and the walk resumes in its parent at the index stored
        // there.
        if (next == entries.size()) {
            walked.pop_back();
            continue;
        }
        // Moved into a local before anything is added to walked: adding can reallocate the vector
        // and leave entries and next dangling. The emptied slot is not read again, as next has
        // already passed it.
        const FolderEntry entry = std::move(entries[next++]);
        if (stop.stop_requested()) {
            return photos;
        }
        // The photos are gathered here and the folder is still walked below, so a medias folder
        // nested inside another one counts too.
        if (entry.isFolder && entry.path.filename() == mediasName) {
            for (const FolderEntry& photo : entriesOf(entry.path)) {
                if (photo.isFile && PhotoLibraryLayout::isPhotoFileName(utf8Of(photo.path.filename()))) {
                    photos.push_back(photo.path);
                }
            }
        }
        if (isOwnFolder(entry)) {
            walked.emplace_back(entriesOf(entry.path), 0);
        }
    }
    return photos;
}

std::vector<fs::path> PhotoLibraryScanner::foldersWrittenTo(const fs::path& sourceFolder) {
    // The result starts with the source folder and adds one path per user and five per folder
    // inside it, so one user with two patient folders gives 1 + 1 + 2 * 5 = 12 paths. Parents come
    // before their subfolders.
    std::vector<fs::path> folders{sourceFolder};
    for (const auto& user : entriesOf(sourceFolder)) {
        // Other folders beside the user folders are skipped with all they contain.
        if (!isOwnFolder(user) || !PhotoLibraryLayout::userIdFromFolderName(utf8Of(user.path.filename()))) {
            continue;
        }
        folders.push_back(user.path);
        for (const auto& patient : entriesOf(user.path)) {
            if (!isOwnFolder(patient)) {
                continue;
            }
            folders.push_back(patient.path);
            for (const PatientSubfolder which : PhotoLibraryLayout::patientSubfolders) {
                folders.push_back(PhotoLibraryLayout::subfolder(patient.path, which));
            }
        }
    }
    return folders;
}

}  // namespace quorvel
