#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvel {

// The walks over the source folder's tree (PhotoLibraryLayout names it). Each reads the disk afresh and
// keeps nothing; safe from several threads at once. Entries come in the order the file system lists them.
struct PhotoLibraryScanner {
    struct UserFolder {
        std::string userId;
        std::filesystem::path path;
    };
    struct PatientFolder {
        std::string patientId;
        std::filesystem::path path;
    };

    // The folders user_{id} directly in the source folder (links to folders included). Throws
    // std::filesystem::filesystem_error when the source folder cannot be listed.
    static std::vector<UserFolder> users(const std::filesystem::path& sourceFolder);

    // The folders of a user folder whose names carry a patient id (links to folders included), with or
    // without _patient_info.json. Throws std::filesystem::filesystem_error when the folder cannot be listed.
    static std::vector<PatientFolder> patients(const std::filesystem::path& userFolder);

    // The photos to make thumbnails and previews from: the photo files (PhotoLibraryLayout::isPhotoFileName)
    // directly in every folder named medias at any depth of the source folder, so that a patient folder
    // moved one level down by hand still counts; edited versions, thumbnails and previews never. Links are
    // not followed, and folders that cannot be listed give nothing. Once stop is requested it returns what
    // it has found so far, at its next entry.
    static std::vector<std::filesystem::path> photos(const std::filesystem::path& sourceFolder,
                                                     std::stop_token stop = {});

    // Where writers put their temporary files: the source folder, the user folders (uploads being
    // received), every folder in a user folder, and their medias, edited, thumb and preview folders.
    // Links are not followed; folders that cannot be read give nothing. Folders that do not exist are
    // listed too.
    static std::vector<std::filesystem::path> foldersWrittenTo(const std::filesystem::path& sourceFolder);
};

}  // namespace quorvel
