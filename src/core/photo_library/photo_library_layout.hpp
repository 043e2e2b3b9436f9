#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/core/photo_library/temporary_names.hpp"

namespace quorvel {

// What a patient folder holds besides its _patient_info.json.
enum class PatientSubfolder {
    medias,      // the photos as uploaded
    edited,      // the latest edited version of each photo, under the photo's name
    thumbnails,  // "thumb": {stem}_thumb{ext}
    previews,    // "preview": {stem}_preview{ext}
};

// The names of the source folder's tree, and nothing else: every other part of the program asks here
// rather than spelling a folder or file name of its own. The practice browses and backs up this tree by
// hand, so the names are fixed:
//
//   {source}/.quorvel.lock                      the lock of the program that serves or maintains it
//   {source}/user_{userId}/                     one folder per user
//     {names} patient_{patientId}/              one per patient (PatientFolderUtils names and finds them)
//       _patient_info.json                      the patient's names
//       medias/{photo}                          the photos as uploaded ({name}_{capture ms}{ext})
//       edited/{photo}                          the latest edited version
//       thumb/{stem}_thumb{ext}                 the thumbnail of {photo} = {stem}{ext}
//       preview/{stem}_preview{ext}             its preview
//
// Works on names only: nothing here reads or creates anything.
struct PhotoLibraryLayout {
    // The hidden file whose lock keeps a second program off the source folder.
    static constexpr const char* lockFileName = ".quorvel.lock";
    // The file of a patient folder that holds the patient's names.
    static constexpr const char* patientInfoFileName = "_patient_info.json";
    // The extensions of photos, compared after lowercasing: what listing, counting and regeneration take.
    static constexpr std::array<std::string_view, 2> photoExtensions{".jpg", ".jpeg"};
    // What a photo's thumbnail and preview add to its stem.
    static constexpr std::string_view thumbnailSuffix = "_thumb";
    static constexpr std::string_view previewSuffix = "_preview";
    static constexpr std::array<PatientSubfolder, 4> patientSubfolders{
        PatientSubfolder::medias, PatientSubfolder::edited, PatientSubfolder::thumbnails,
        PatientSubfolder::previews};

    // ---- Users ----

    // {source}/user_{userId}, or none for an id that could name something else than one folder of the source
    // folder (FileNameUtils::isSafePathComponent).
    static std::optional<std::filesystem::path> userFolder(const std::filesystem::path& sourceFolder,
                                                           std::string_view userId);
    // The id of a folder named user_{id} ("user_" alone gives the empty id); none for any other name.
    static std::optional<std::string> userIdFromFolderName(std::string_view folderName);

    // ---- Patients ----

    static std::filesystem::path patientInfoPath(const std::filesystem::path& patientFolder);
    // "medias", "edited", "thumb", "preview"
    static std::string_view subfolderName(PatientSubfolder which);
    static std::filesystem::path subfolder(const std::filesystem::path& patientFolder,
                                           PatientSubfolder which);

    // ---- Photos ----

    // Whether the extension (with its dot), lowercased, is one of photoExtensions.
    static bool isPhotoExtension(std::string_view extension);
    // A photo's file name: one whose extension (FileNameUtils::extension) is a photo extension.
    static bool isPhotoFileName(std::string_view fileName);
    // Whether a media id (decoded) names exactly one file of a folder: not empty, no "/", "\" or NUL, not
    // "." or "..", UTF-8.
    static bool namesOneFile(std::string_view name);
    // The longest photo file name for which every name written for the photo fits the file system: its
    // preview's temporary file, ".{stem}_preview{ext}.{random}.tmp", is the longest.
    static constexpr std::size_t maxPhotoFileNameBytes =
        TemporaryNames::maxNameBytes - TemporaryNames::overheadBytes - previewSuffix.size();

    // {patient}/medias/{photoName}
    static std::filesystem::path photoPath(const std::filesystem::path& patientFolder,
                                           std::string_view photoName);
    // {patient}/edited/{photoName}
    static std::filesystem::path editedPath(const std::filesystem::path& patientFolder,
                                            std::string_view photoName);
    // {stem}_thumb{ext} and {stem}_preview{ext} of the photo {stem}{ext} (FileNameUtils' stem and extension).
    static std::string thumbnailFileName(std::string_view photoName);
    static std::string previewFileName(std::string_view photoName);
    // {patient}/thumb/{stem}_thumb{ext} and {patient}/preview/{stem}_preview{ext}
    static std::filesystem::path thumbnailPath(const std::filesystem::path& patientFolder,
                                               std::string_view photoName);
    static std::filesystem::path previewPath(const std::filesystem::path& patientFolder,
                                             std::string_view photoName);

    // The patient folder of a file of medias or edited: two levels up from it. So a photo and its edited
    // version share one thumbnail and one preview.
    static std::filesystem::path patientFolderOfPhoto(const std::filesystem::path& photo);
    // The thumbnail and preview of the photo (or edited version) at that path.
    static std::filesystem::path thumbnailPathOfPhoto(const std::filesystem::path& photo);
    static std::filesystem::path previewPathOfPhoto(const std::filesystem::path& photo);

    // Where a photo of medias stands: the user folder and patient id that its patient's lock is taken by
    // (PatientLocks), and its name. None when the folder two levels up is not named as a patient folder.
    struct PhotoPlace {
        std::filesystem::path userFolder;
        std::string patientId;
        std::string photoName;
    };
    static std::optional<PhotoPlace> placeOfPhoto(const std::filesystem::path& photo);
};

}  // namespace quorvel
