/*
 * Checks what a scan of the library finds on disk: user folders, patient folders, photos, and the
 * folders the application writes to. Each test builds a small tree in a temporary source folder,
 * mixing entries that count with near misses, and compares the results without regard to order, as
 * a directory listing promises none. The scans differ on purpose in two ways that callers must
 * know: how they treat a missing folder and whether a link to a folder counts.
 */
#include "src/core/photo_library/photo_library_scanner.hpp"

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/symbolic_links.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// The paths relative to the source folder, for comparing listings whatever their order.
class PhotoLibraryScannerTest : public ::testing::Test {
  protected:
    // generic_string gives forward slashes on every platform, so the expected lists can be plain
    // text. The source folder itself comes out as ".".
    [[nodiscard]] std::vector<std::string> relative(const std::vector<fs::path>& paths) const {
        std::vector<std::string> names;
        for (const auto& path : paths) {
            names.push_back(path.lexically_relative(source.path()).generic_string());
        }
        return names;
    }

    TempDir source;
};

TEST_F(PhotoLibraryScannerTest, UsersAreTheFoldersNamedUserUnderscoreAnything) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    // Only the exact prefix "user_" counts, and what follows it may be empty or hold spaces.
    for (const char* folder : {"user_a", "user_", "user_b c", "User_d", "users", "other"}) {
        fs::create_directories(source / folder);
    }
    writeFile(source / "user_file", "not a folder");
    fs::create_directory_symlink(source / "other", source / "user_link");  // a link to a folder counts

    std::vector<std::string> ids;
    for (const auto& user : PhotoLibraryScanner::users(source.path())) {
        // For the link this expects the path of the link itself, not that of the folder it leads
        // to.
        EXPECT_EQ(user.path, source / ("user_" + user.userId));
        ids.push_back(user.userId);
    }
    EXPECT_THAT(ids, UnorderedElementsAre("a", "", "b c", "link"));
    // A source that cannot be listed must not look like a library without users.
    EXPECT_THROW(PhotoLibraryScanner::users(source / "missing"), fs::filesystem_error);
}

TEST_F(PhotoLibraryScannerTest, PatientsAreTheFoldersWhoseNamesCarryAnId) {
    const fs::path user = source / "user_u1";
    // " patient_x" has nothing before the space and "Patient_y" has a capital, so neither carries
    // an id.
    for (const char* folder : {"Jean Dupont patient_p1", "patient_p2", "Photos", " patient_x", "Patient_y"}) {
        fs::create_directories(user / folder);
    }
    writeFile(user / "Paul patient_p3", "a file, not a folder");
    writeFile(user / "patient_p2" / "_patient_info.json", "{}");

    std::vector<std::string> ids;
    for (const auto& patient : PhotoLibraryScanner::patients(user)) {
        EXPECT_EQ(patient.path.parent_path(), user);
        ids.push_back(patient.patientId);
    }
    EXPECT_THAT(ids, UnorderedElementsAre("p1", "p2"));  // with or without an info file
    EXPECT_THROW(PhotoLibraryScanner::patients(source / "user_nobody"), fs::filesystem_error);
}

TEST_F(PhotoLibraryScannerTest, PhotosAreThoseOfEveryMediasFolderAndTheScanStopsWhenAsked) {
    const fs::path patient = source / "user_u1" / "Jean Dupont patient_p1";
    // What decides is the parent folder's name, "medias", and the extension; no user or patient
    // folder is needed above.
    const std::vector<std::string> photos = {
        "user_u1/Jean Dupont patient_p1/medias/a.jpg", "user_u1/Jean Dupont patient_p1/medias/b.JPEG",
        "user_u2/patient_p2/medias/c.jpg",
        "moved/by hand/medias/d.jpg",  // a medias folder at any depth
    };
    const std::vector<std::string> others = {
        "user_u1/Jean Dupont patient_p1/medias/notes.txt",
        "user_u1/Jean Dupont patient_p1/medias/e.jpg.bak",
        "user_u1/Jean Dupont patient_p1/medias/deeper/f.jpg",  // not directly in medias
        "user_u1/Jean Dupont patient_p1/edited/a.jpg",
        "user_u1/Jean Dupont patient_p1/thumb/a_thumb.jpg",
        "user_u1/Jean Dupont patient_p1/preview/a_preview.jpg",
        "user_u1/g.jpg",
    };
    for (const auto& name : photos) {
        writeFile(source / name, "photo");
    }
    for (const auto& name : others) {
        writeFile(source / name, "x");
    }
    // Its name would pass as a photo's, so the scan has to check the kind of entry as well.
    fs::create_directories(patient / "medias" / "h.jpg");  // a folder, not a photo

    EXPECT_THAT(relative(PhotoLibraryScanner::photos(source.path())), UnorderedElementsAreArray(photos));

    std::stop_source stop;
    stop.request_stop();
    // A scan stopped before it began returns an empty list, just like an empty library: a caller
    // has to ask its token which of the two it was.
    EXPECT_THAT(PhotoLibraryScanner::photos(source.path(), stop.get_token()), IsEmpty());
    // Unlike users() and patients(), a missing source gives an empty list here, not an exception.
    EXPECT_THAT(PhotoLibraryScanner::photos(source / "missing"), IsEmpty());
}

TEST_F(PhotoLibraryScannerTest, FoldersWrittenToAreThoseOfUsersAndPatientsWithoutFollowingLinks) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    // Only medias is created, yet all four subfolders are expected: they are listed whether or not
    // they exist.
    fs::create_directories(source / "user_u1" / "Jean Dupont patient_p1" / "medias");
    fs::create_directories(source / "user_u1" / ".a1b2c3d4 Jean patient_p2");  // a folder moved aside
    fs::create_directories(source / "other" / "patient_p3");
    fs::create_directories(source / "elsewhere" / "patient_p4");
    // users() accepts such a link, but here neither the link nor patient_p4 behind it may appear,
    // so nothing outside the source is listed for writing.
    fs::create_directory_symlink(source / "elsewhere", source / "user_link");
    fs::create_directory_symlink(source / "elsewhere" / "patient_p4", source / "user_u1" / "patient_p5");
    writeFile(source / "user_file", "not a folder");

    const std::vector<std::string> expected = {
        "",
        "user_u1",
        "user_u1/Jean Dupont patient_p1",
        "user_u1/Jean Dupont patient_p1/medias",
        "user_u1/Jean Dupont patient_p1/edited",
        "user_u1/Jean Dupont patient_p1/thumb",
        "user_u1/Jean Dupont patient_p1/preview",
        "user_u1/.a1b2c3d4 Jean patient_p2",
        "user_u1/.a1b2c3d4 Jean patient_p2/medias",
        "user_u1/.a1b2c3d4 Jean patient_p2/edited",
        "user_u1/.a1b2c3d4 Jean patient_p2/thumb",
        "user_u1/.a1b2c3d4 Jean patient_p2/preview",
    };
    std::vector<std::string> found = relative(PhotoLibraryScanner::foldersWrittenTo(source.path()));
    // relative() writes the source folder as ".", while the expected list has it as an empty text.
    std::replace(found.begin(), found.end(), std::string("."), std::string());
    EXPECT_THAT(found, UnorderedElementsAreArray(expected));
    // A missing source still gives one entry and no exception.
    EXPECT_EQ(PhotoLibraryScanner::foldersWrittenTo(source / "missing").size(), 1u);
}

}  // namespace
}  // namespace quorvel::test
