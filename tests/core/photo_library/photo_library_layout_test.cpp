/*
 * Checks the rules that tie users, patients and photos to paths in the library, in both
 * directions: ids and names to paths, and paths back to their owner. It works on path text alone,
 * so the folders named here need not exist. Tables cover the names that must be refused, since an
 * id or a media name becomes part of a path, and the lengths that derived names may reach.
 */
#include "src/core/photo_library/photo_library_layout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(PhotoLibraryLayout, UserFoldersAndTheirIds) {
    struct Case {
        std::string userId;
        std::optional<fs::path> folder;
    };
    // An empty id and "..." are accepted, since each still gives one plain folder name; only "."
    // and ".." themselves are refused as dots. Both slashes are refused on every platform, as is a
    // null character.
    const std::vector<Case> cases{
        {"u1", fs::path("/photos/user_u1")},
        {"a b", fs::path("/photos/user_a b")},
        {"", fs::path("/photos/user_")},
        {"...", fs::path("/photos/user_...")},
        // Ids that would leave the source folder, or name it, name nothing.
        {"..", std::nullopt},
        {".", std::nullopt},
        {"../escape", std::nullopt},
        {"a\\b", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        EXPECT_EQ(PhotoLibraryLayout::userFolder("/photos", c.userId), c.folder);
        if (c.folder) {  // the id is read back from the folder's name
            EXPECT_EQ(PhotoLibraryLayout::userIdFromFolderName(c.folder->filename().string()), c.userId);
        }
    }
    // The prefix must be "user_" exactly, in lower case and at the very start.
    for (const std::string name : {"User_u1", "users", "other", "_user_u1"}) {
        EXPECT_EQ(PhotoLibraryLayout::userIdFromFolderName(name), std::nullopt) << name;
    }
}

TEST(PhotoLibraryLayout, NamesWhatAPatientFolderHolds) {
    const fs::path patient = "/photos/user_u1/Jean Dupont patient_p1";
    struct Case {
        fs::path computed;
        fs::path expected;
    };
    // The suffix goes before the last dot and the extension keeps its case: "IMG_1_1000.JPG" gives
    // "IMG_1_1000_thumb.JPG" and "a.b.jpeg" gives "a.b_thumb.jpeg". A leading dot starts no
    // extension, so ".jpg" gets its suffix at the end. The folders on disk are "thumb" and
    // "preview", shorter than their enumerators.
    const std::vector<Case> cases{
        {PhotoLibraryLayout::patientInfoPath(patient), patient / "_patient_info.json"},
        {PhotoLibraryLayout::subfolder(patient, PatientSubfolder::medias), patient / "medias"},
        {PhotoLibraryLayout::subfolder(patient, PatientSubfolder::edited), patient / "edited"},
        {PhotoLibraryLayout::subfolder(patient, PatientSubfolder::thumbnails), patient / "thumb"},
        {PhotoLibraryLayout::subfolder(patient, PatientSubfolder::previews), patient / "preview"},
        {PhotoLibraryLayout::photoPath(patient, "IMG_1_1000.JPG"), patient / "medias" / "IMG_1_1000.JPG"},
        {PhotoLibraryLayout::editedPath(patient, "IMG_1_1000.JPG"), patient / "edited" / "IMG_1_1000.JPG"},
        {PhotoLibraryLayout::thumbnailPath(patient, "IMG_1_1000.JPG"),
         patient / "thumb" / "IMG_1_1000_thumb.JPG"},
        {PhotoLibraryLayout::previewPath(patient, "IMG_1_1000.JPG"),
         patient / "preview" / "IMG_1_1000_preview.JPG"},
        // A name without an extension, and one whose only dot comes first.
        {PhotoLibraryLayout::thumbnailPath(patient, "scan"), patient / "thumb" / "scan_thumb"},
        {PhotoLibraryLayout::previewPath(patient, ".jpg"), patient / "preview" / ".jpg_preview"},
        {PhotoLibraryLayout::thumbnailPath(patient, "a.b.jpeg"), patient / "thumb" / "a.b_thumb.jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.computed, c.expected);
    }
    // While this holds, the four subfolder cases above cover every subfolder.
    EXPECT_EQ(PhotoLibraryLayout::patientSubfolders.size(), 4u);
}

TEST(PhotoLibraryLayout, APhotoAndItsEditedVersionShareTheirThumbnailAndPreview) {
    const fs::path patient = "/photos/user_u1/patient_p1";
    for (const fs::path& photo : {PhotoLibraryLayout::photoPath(patient, "IMG_0042.jpg"),
                                  PhotoLibraryLayout::editedPath(patient, "IMG_0042.jpg")}) {
        SCOPED_TRACE(photo);
        // The patient's folder is two levels above the photo, whichever subfolder holds it.
        EXPECT_EQ(PhotoLibraryLayout::patientFolderOfPhoto(photo), patient);
        // Both versions lead to one thumbnail path, so a thumbnail made from one version takes the
        // place of the other's.
        EXPECT_EQ(PhotoLibraryLayout::thumbnailPathOfPhoto(photo), patient / "thumb" / "IMG_0042_thumb.jpg");
        EXPECT_EQ(PhotoLibraryLayout::previewPathOfPhoto(photo),
                  patient / "preview" / "IMG_0042_preview.jpg");
    }
}

TEST(PhotoLibraryLayout, PhotosAreTheJpegFiles) {
    struct Case {
        std::string name;
        bool photo;
    };
    // Only the last extension counts, in any case. As in std::filesystem, ".jpg" is a name without
    // an extension, while "..jpg" is a name "." with the extension ".jpg".
    const std::vector<Case> cases{
        {"a.jpg", true}, {"a.JPEG", true}, {"a.JpG", true},      {"a.b.jpeg", true},
        {"..jpg", true}, {"a.png", false}, {"a.jpg.bak", false}, {".jpg", false},
        {"jpg", false},  {"a.", false},    {"", false},          {"a.jpgx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoLibraryLayout::isPhotoFileName(c.name), c.photo);
    }
    // Takes the extension alone, with its dot: "jpg" lacks it, and ".a.jpg" is more than an
    // extension.
    EXPECT_TRUE(PhotoLibraryLayout::isPhotoExtension(".JPG"));
    EXPECT_FALSE(PhotoLibraryLayout::isPhotoExtension(".a.jpg"));
    EXPECT_FALSE(PhotoLibraryLayout::isPhotoExtension("jpg"));
}

TEST(PhotoLibraryLayout, MediaIdsNameOneFileOrNothing) {
    // An id passes only if appending it to a folder names an entry directly inside it, so
    // separators of either platform are refused everywhere.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "..\\x", std::string("a\0b", 3)}) {
        EXPECT_FALSE(PhotoLibraryLayout::namesOneFile(name)) << name;
    }
    for (const std::string name : {"IMG_1_1000.jpg", "...", ".hidden", "é x"}) {
        EXPECT_TRUE(PhotoLibraryLayout::namesOneFile(name)) << name;
    }
}

TEST(PhotoLibraryLayout, EveryNameWrittenForTheLongestPhotoNameFits) {
    // The 4 bytes taken off are for ".jpg". The preview suffix adds 8 bytes and the temporary form
    // 14 (two dots, the 8 characters given and ".tmp"), so the longest photo name lies 22 bytes
    // below TemporaryNames::maxNameBytes.
    const std::string longest(PhotoLibraryLayout::maxPhotoFileNameBytes - 4, 'x');
    const std::string photo = longest + ".jpg";
    const std::string previewTemporary =
        TemporaryNames::make(PhotoLibraryLayout::previewFileName(photo), "12345678");
    // Equality also shows that the limit is no stricter than it has to be.
    EXPECT_EQ(previewTemporary.size(), TemporaryNames::maxNameBytes);
    // The size alone would not prove the fit, since a name that was cut has the maximum size too.
    EXPECT_EQ(previewTemporary, "." + longest + "_preview.jpg.12345678.tmp");  // not cut
}

TEST(PhotoLibraryLayout, PlacesAPhotoByItsPatientFolder) {
    const auto place =
        PhotoLibraryLayout::placeOfPhoto("/photos/user_u1/Jean Dupont patient_p1/medias/a.jpg");
    // Ends the test when there is no place, because reading an empty optional below would be
    // undefined.
    ASSERT_TRUE(place);
    EXPECT_EQ(place->userFolder, fs::path("/photos/user_u1"));
    EXPECT_EQ(place->patientId, "p1");
    EXPECT_EQ(place->photoName, "a.jpg");
    // A medias folder that is not in a patient folder: no patient to lock.
    EXPECT_FALSE(PhotoLibraryLayout::placeOfPhoto("/photos/loose/medias/a.jpg"));
}

}  // namespace
}  // namespace quorvel
