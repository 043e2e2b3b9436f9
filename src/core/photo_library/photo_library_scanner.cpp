#include "src/core/photo_library/photo_library_scanner.hpp"

#include <system_error>

#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// A folder itself, not a link to one.
bool isOwnFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.is_directory(ignored) && !entry.is_symlink(ignored);
}

// The entries of a folder; none when it cannot be read.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        entries.push_back(*iterator);
    }
    return entries;
}

}  // namespace

std::vector<PhotoLibraryScanner::UserFolder> PhotoLibraryScanner::users(const fs::path& sourceFolder) {
    std::vector<UserFolder> users;
    for (const auto& entry : fs::directory_iterator(sourceFolder)) {
        auto userId = PhotoLibraryLayout::userIdFromFolderName(utf8Of(entry.path().filename()));
        std::error_code typeError;
        if (userId && entry.is_directory(typeError)) {
            users.push_back({*std::move(userId), entry.path()});
        }
    }
    return users;
}

std::vector<PhotoLibraryScanner::PatientFolder> PhotoLibraryScanner::patients(const fs::path& userFolder) {
    std::vector<PatientFolder> patients;
    for (const auto& entry : fs::directory_iterator(userFolder)) {
        if (!isDirectory(entry.path())) {
            continue;
        }
        if (auto patientId =
                PatientFolderUtils::extractPatientIdFromFolderName(utf8Of(entry.path().filename()))) {
            patients.push_back({*std::move(patientId), entry.path()});
        }
    }
    return patients;
}

std::vector<fs::path> PhotoLibraryScanner::photos(const fs::path& sourceFolder, std::stop_token stop) {
    std::vector<fs::path> photos;
    std::error_code missing;
    if (!fs::exists(sourceFolder, missing)) {
        return photos;
    }
    const fs::path mediasName = PhotoLibraryLayout::subfolderName(PatientSubfolder::medias);
    for (fs::recursive_directory_iterator entries(sourceFolder,
                                                  fs::directory_options::skip_permission_denied);
         entries != fs::recursive_directory_iterator(); ++entries) {
        if (stop.stop_requested()) {
            return photos;
        }
        if (entries->path().filename() != mediasName || !entries->is_directory()) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(entries->path())) {
            if (stop.stop_requested()) {
                return photos;
            }
            std::error_code error;
            if (PhotoLibraryLayout::isPhotoFileName(utf8Of(entry.path().filename())) &&
                entry.is_regular_file(error)) {
                photos.push_back(entry.path());
            }
        }
    }
    return photos;
}

std::vector<fs::path> PhotoLibraryScanner::foldersWrittenTo(const fs::path& sourceFolder) {
    std::vector<fs::path> folders{sourceFolder};
    for (const auto& user : entriesOf(sourceFolder)) {
        if (!isOwnFolder(user) || !PhotoLibraryLayout::userIdFromFolderName(utf8Of(user.path().filename()))) {
            continue;
        }
        folders.push_back(user.path());
        for (const auto& patient : entriesOf(user.path())) {
            if (!isOwnFolder(patient)) {
                continue;
            }
            folders.push_back(patient.path());
            for (const PatientSubfolder which : PhotoLibraryLayout::patientSubfolders) {
                folders.push_back(PhotoLibraryLayout::subfolder(patient.path(), which));
            }
        }
    }
    return folders;
}

}  // namespace quorvel
