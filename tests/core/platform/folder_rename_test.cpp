/*
 * Runs both rename functions on real files in a temporary directory: one has to refuse a target
 * name that is taken, the other has to put its source in the target's place. Failures are expected
 * as fs::filesystem_error, and the disk is read again after each, so a call that throws but has
 * already moved or removed something still fails the test.
 */
#include "src/core/platform/folder_rename.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/open_file.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wine.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(FolderRename, NeverReplacesAnExistingEntryAndChangesNothingThen) {
    test::TempDir dir;
    fs::create_directories(dir / "Dupont Marie");
    test::writeFile(dir / "Dupont Marie" / "IMG_1.jpg", "photo");
    fs::create_directories(dir / "empty folder");
    fs::create_directories(dir / "Martin Paul" / "inside");
    test::writeFile(dir / "note.txt", "note");

    // The empty folder is the telling case: POSIX rename() silently replaces an empty directory
    // with another one, while it refuses a directory with entries or a regular file by itself.
    for (const char* taken : {"empty folder", "Martin Paul", "note.txt"}) {
        SCOPED_TRACE(taken);
        try {
            renameWithoutReplacing(dir / "Dupont Marie", dir / taken);
            ADD_FAILURE() << "renamed";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
        }
        EXPECT_EQ(test::readFile(dir / "Dupont Marie" / "IMG_1.jpg"), "photo");
    }
    EXPECT_TRUE(fs::is_directory(dir / "empty folder"));
    EXPECT_TRUE(fs::is_directory(dir / "Martin Paul" / "inside"));
    EXPECT_EQ(test::readFile(dir / "note.txt"), "note");

    renameWithoutReplacing(dir / "Dupont Marie", dir / "Dupont-Durand Marie");
    EXPECT_EQ(test::readFile(dir / "Dupont-Durand Marie" / "IMG_1.jpg"), "photo");
    EXPECT_FALSE(fs::exists(dir / "Dupont Marie"));
}

TEST(FolderRename, ReplacingKeepsTheOldContentReadableThroughAnOpenFile) {
    QUORVEL_SKIP_UNDER_WINE_WHEN_REPLACING_OPEN_FILES();
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "old photo");
    test::writeFile(dir / "new.jpg", "new photo");
    std::optional<OpenFile> served = OpenFile::openRegular(dir / "photo.jpg");
    ASSERT_TRUE(served.has_value());

    // The old file is still open here, so the rename has to succeed on a target in use and leave
    // the bytes behind that handle alone.
    renameReplacing(dir / "new.jpg", dir / "photo.jpg");

    EXPECT_EQ(test::readFile(dir / "photo.jpg"), "new photo");
    EXPECT_FALSE(fs::exists(dir / "new.jpg"));
    EXPECT_EQ(served->readAll(), "old photo");
    try {
        // The first call used up new.jpg, so the same call now lacks its source. The error has to
        // name that source as path1, and the target has to survive.
        renameReplacing(dir / "new.jpg", dir / "photo.jpg");
        ADD_FAILURE() << "renamed a missing file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), dir / "new.jpg");
    }
    EXPECT_EQ(test::readFile(dir / "photo.jpg"), "new photo");
}

}  // namespace
}  // namespace quorvel
