/*
 * Derives the paths and file names of the photo tree from ids, folders and photo names. The
 * forward functions build on one another, from subfolder up to the thumbnail and preview paths,
 * while the functions taking a photo's path first climb back to its patient folder and then reuse
 * them. It is all text work on paths, so a returned path says nothing about whether the file
 * exists.
 */
#include "src/core/photo_library/photo_library_layout.hpp"

#include <algorithm>

#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/util/file_name_utils.hpp"
#include "src/core/util/text.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view userFolderPrefix = "user_";

// Puts the suffix between stem and extension, so "a.jpg" with "_thumb" becomes "a_thumb.jpg" and
// keeps its file type.
std::string withSuffix(std::string_view photoName, std::string_view suffix) {
    std::string name(FileNameUtils::stem(photoName));
    name += suffix;
    name += FileNameUtils::extension(photoName);
    return name;
}

}  // namespace

std::optional<fs::path> PhotoLibraryLayout::userFolder(const fs::path& sourceFolder,
                                                       std::string_view userId) {
    // The prefix alone would not keep the id inside the source folder: "x/../.." would give
    // "user_x/../..", which climbs out of it.
    if (!FileNameUtils::isSafePathComponent(userId)) {
        return std::nullopt;
    }
    std::string name(userFolderPrefix);
    name += userId;
    return sourceFolder / pathFromUtf8(name);
}

std::optional<std::string> PhotoLibraryLayout::userIdFromFolderName(std::string_view folderName) {
    if (!folderName.starts_with(userFolderPrefix)) {
        return std::nullopt;
    }
    return std::string(folderName.substr(userFolderPrefix.size()));
}

fs::path PhotoLibraryLayout::patientInfoPath(const fs::path& patientFolder) {
    return patientFolder / patientInfoFileName;
}

std::string_view PhotoLibraryLayout::subfolderName(PatientSubfolder which) {
    // There is no default case, so compilers that check switches over enums can warn when a new
    // kind lacks a folder name.
    switch (which) {
        case PatientSubfolder::medias:
            return "medias";
        case PatientSubfolder::edited:
            return "edited";
        case PatientSubfolder::thumbnails:
            return "thumb";
        case PatientSubfolder::previews:
            return "preview";
    }
    return "medias";  // not reached: every kind is named above
}

fs::path PhotoLibraryLayout::subfolder(const fs::path& patientFolder, PatientSubfolder which) {
    return patientFolder / subfolderName(which);
}

bool PhotoLibraryLayout::isPhotoExtension(std::string_view extension) {
    // The list holds lowercase extensions, so ".JPG" is found as ".jpg"; a name without an
    // extension does not match.
    const std::string lowered = toLowerAscii(extension);
    return std::find(photoExtensions.begin(), photoExtensions.end(), lowered) != photoExtensions.end();
}

bool PhotoLibraryLayout::isPhotoFileName(std::string_view fileName) {
    return isPhotoExtension(FileNameUtils::extension(fileName));
}

bool PhotoLibraryLayout::namesOneFile(std::string_view name) {
    // An empty name joined to a folder would give the folder, not a file in it.
    return !name.empty() && FileNameUtils::isSafePathComponent(name);
}

fs::path PhotoLibraryLayout::photoPath(const fs::path& patientFolder, std::string_view photoName) {
    return subfolder(patientFolder, PatientSubfolder::medias) / pathFromUtf8(photoName);
}

fs::path PhotoLibraryLayout::editedPath(const fs::path& patientFolder, std::string_view photoName) {
    return subfolder(patientFolder, PatientSubfolder::edited) / pathFromUtf8(photoName);
}

std::string PhotoLibraryLayout::thumbnailFileName(std::string_view photoName) {
    return withSuffix(photoName, thumbnailSuffix);
}

std::string PhotoLibraryLayout::previewFileName(std::string_view photoName) {
    return withSuffix(photoName, previewSuffix);
}

fs::path PhotoLibraryLayout::thumbnailPath(const fs::path& patientFolder, std::string_view photoName) {
    return subfolder(patientFolder, PatientSubfolder::thumbnails) /
           pathFromUtf8(thumbnailFileName(photoName));
}

fs::path PhotoLibraryLayout::previewPath(const fs::path& patientFolder, std::string_view photoName) {
    return subfolder(patientFolder, PatientSubfolder::previews) / pathFromUtf8(previewFileName(photoName));
}

fs::path PhotoLibraryLayout::patientFolderOfPhoto(const fs::path& photo) {
    // The first step leaves the file name and the second leaves medias or edited, so a path given
    // here must have exactly that depth below the patient folder.
    return photo.parent_path().parent_path();
}

fs::path PhotoLibraryLayout::thumbnailPathOfPhoto(const fs::path& photo) {
    // Both "medias/a.jpg" and "edited/a.jpg" lead to "thumb/a_thumb.jpg", so making it from either
    // one replaces the same file.
    return thumbnailPath(patientFolderOfPhoto(photo), utf8Of(photo.filename()));
}

fs::path PhotoLibraryLayout::previewPathOfPhoto(const fs::path& photo) {
    return previewPath(patientFolderOfPhoto(photo), utf8Of(photo.filename()));
}

// For "/lib/user_7/Anna patient_42/medias/a.jpg" this gives the user folder "/lib/user_7", the id
// "42" and the name "a.jpg". Only the patient folder's name is checked, neither the subfolder's
// nor the user folder's.
std::optional<PhotoLibraryLayout::PhotoPlace> PhotoLibraryLayout::placeOfPhoto(const fs::path& photo) {
    const fs::path patientFolder = patientFolderOfPhoto(photo);
    auto patientId = PatientFolderUtils::extractPatientIdFromFolderName(utf8Of(patientFolder.filename()));
    if (!patientId) {
        return std::nullopt;
    }
    return PhotoPlace{patientFolder.parent_path(), *std::move(patientId), utf8Of(photo.filename())};
}

}  // namespace quorvel
