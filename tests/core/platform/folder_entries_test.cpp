/*
 * Checks listing a folder, removing a tree and the path form used for storage, all against real
 * files in temporary directories. Listings are reduced to tuples of name and kind, so that one
 * comparison covers every entry in any order. Listing has two forms, one that reports through an
 * error code and one that throws, and the failure test holds them to the same cases. Removal is
 * checked both for what disappears and for what must remain.
 */
#include "src/core/platform/folder_entries.hpp"

#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/core/util/utf8_path.hpp"
#include "tests/support/symbolic_links.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// name, isLink, isFolder, isFile
using Described = std::tuple<std::string, bool, bool, bool>;

std::vector<Described> described(const std::vector<FolderEntry>& entries, const fs::path& folder) {
    std::vector<Described> result;
    for (const FolderEntry& entry : entries) {
        // Entries must carry the listed folder as it was given, so that callers can use their
        // paths directly.
        EXPECT_EQ(entry.path.parent_path(), folder);
        // Converted to UTF-8 explicitly, since path::string() on Windows uses the system's code
        // page and could spoil accented names.
        result.emplace_back(utf8Of(entry.path.filename()), entry.isLink, entry.isFolder, entry.isFile);
    }
    return result;
}

TEST(FolderEntries, ListsFilesAndFoldersByTheirNames) {
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "jpeg");
    test::writeFile(dir / "Éloïse Nuñez patient_1" / "_patient_info.json", "{}");
    fs::create_directories(dir / "medias");

    std::error_code error;
    const auto entries = listFolder(dir.path(), error);

    EXPECT_FALSE(error) << error.message();
    EXPECT_THAT(described(entries, dir.path()),
                UnorderedElementsAre(Described{"photo.jpg", false, false, true},
                                     Described{"Éloïse Nuñez patient_1", false, true, false},
                                     Described{"medias", false, true, false}));
    EXPECT_THAT(listFolder(dir / "medias"), IsEmpty());
}

TEST(FolderEntries, LinksSayWhatTheyNameAndAreRemovedWithoutBeingFollowed) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    test::TempDir dir;
    test::TempDir outside;
    test::writeFile(outside / "kept.jpg", "kept");
    test::writeFile(dir / "tree" / "photo.jpg", "jpeg");
    fs::create_directory_symlink(outside.path(), dir / "tree" / "to folder");
    fs::create_symlink(outside / "kept.jpg", dir / "tree" / "to file.jpg");
    fs::create_symlink(dir / "nowhere", dir / "tree" / "dangling");

    // The folder and file flags describe what a link leads to, with isLink set beside them. A
    // dangling link has neither flag, yet it is still listed, or removing the tree would miss it.
    EXPECT_THAT(described(listFolder(dir / "tree"), dir / "tree"),
                UnorderedElementsAre(
                    Described{"photo.jpg", false, false, true}, Described{"to folder", true, true, false},
                    Described{"to file.jpg", true, false, true}, Described{"dangling", true, false, false}));

    removeFolderTree(dir / "tree");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    // The links are gone with the tree, but the file they led to is untouched: removal deletes a
    // link and does not descend through it.
    EXPECT_EQ(test::readFile(outside / "kept.jpg"), "kept");
}

TEST(FolderEntries, AFolderThatCannotBeListedSaysWhy) {
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "jpeg");

    for (const char* name : {"missing", "photo.jpg"}) {
        SCOPED_TRACE(name);
        std::error_code error;
        // An empty list alone could also mean an empty folder; only the error code tells the two
        // apart.
        EXPECT_THAT(listFolder(dir / name, error), IsEmpty());
        EXPECT_TRUE(error);
        try {
            (void)listFolder(dir / name);
            ADD_FAILURE() << "listed";
        } catch (const fs::filesystem_error& failure) {
            EXPECT_EQ(failure.path1(), dir / name);
        }
    }
    std::error_code error;
    (void)listFolder(dir / "missing", error);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FolderEntries, RemovesATreeWithReadOnlyFilesAndTakesOneAlreadyGone) {
    test::TempDir dir;
    test::writeFile(dir / "patient" / "medias" / "photo.jpg", "jpeg");
    test::writeFile(dir / "patient" / "_patient_info.json", "{}");
    fs::create_directories(dir / "patient" / "thumb");
    // Copied from a camera card: read-only.
    fs::permissions(dir / "patient" / "medias" / "photo.jpg", fs::perms::owner_read | fs::perms::group_read);
    test::writeFile(dir / "other" / "kept.jpg", "kept");

    // Windows refuses to delete a read-only file, while POSIX systems look at the permissions of
    // the folder holding it, so this matters mostly on Windows.
    removeFolderTree(dir / "patient");

    EXPECT_FALSE(fs::exists(dir / "patient"));
    EXPECT_EQ(test::readFile(dir / "other" / "kept.jpg"), "kept");
    // The tree is already gone, which counts as success: removal can be repeated.
    EXPECT_NO_THROW(removeFolderTree(dir / "patient"));
}

// Patient folders are named after the patients: with long names, the paths of their photos pass the 260
// characters past which Windows takes only the long form.
TEST(FolderEntries, PathsOfAnyLengthWorkUnderTheStorageForm) {
    test::TempDir dir;
    // Only the root is converted; the paths built by appending to it, and those listed below it,
    // keep the form.
    const fs::path root = storagePath(dir.path());
    fs::path deep = root / "user_1";
    // A std::string is used because a loop over the literal itself would also visit its
    // terminating null character.
    for (const char letter : std::string("abcde")) {
        deep /= std::string(60, letter);
    }
    // Five parts of 60 letters, each with its separator, already make 305 characters before the
    // root is counted. Without this length the rest would prove nothing about long paths.
    ASSERT_GT(deep.native().size(), 300U);

    fs::create_directories(deep);
    test::writeFile(deep / "photo.jpg", "jpeg");

    EXPECT_THAT(described(listFolder(deep), deep),
                UnorderedElementsAre(Described{"photo.jpg", false, false, true}));
    EXPECT_EQ(fs::file_size(deep / "photo.jpg"), 4U);
    // Starts from a short path, so removal itself has to reach the deep file under the same form.
    removeFolderTree(root / "user_1");
    EXPECT_FALSE(fs::exists(root / "user_1"));
}

TEST(FolderEntries, TheStorageFormNamesTheSameEntries) {
    test::TempDir dir;
    // One file is written through the storage form and read through the plain path, the other the
    // opposite way round.
    test::writeFile(storagePath(dir.path()) / "photo.jpg", "jpeg");
    test::writeFile(dir / "medias" / "other.jpg", "other");

    EXPECT_EQ(test::readFile(dir / "photo.jpg"), "jpeg");
    EXPECT_EQ(test::readFile(storagePath(dir / "medias") / "other.jpg"), "other");
    // Converting twice changes nothing, so a path may be converted without knowing whether it
    // already was.
    EXPECT_EQ(storagePath(storagePath(dir.path())), storagePath(dir.path()));
    // An empty path stays empty and does not turn into the current folder.
    EXPECT_TRUE(storagePath(fs::path()).empty());
}

}  // namespace
}  // namespace quorvel
