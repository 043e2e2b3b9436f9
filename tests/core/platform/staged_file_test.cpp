/*
 * Checks files that are written under a temporary name and then renamed. A StagedFile collects
 * data beside its target, and publish() gives it the real name; if that never happens, the
 * temporary file goes with the object. writeFileAtomically takes the same path in one call.
 */
#include "src/core/platform/staged_file.hpp"

#include <gtest/gtest.h>

#include "src/core/util/utf8_path.hpp"
#include "tests/support/entry_names.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(StagedFile, ReplacesTheFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir / "_patient_info.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(test::readFile(file), "second, longer");
    // The whole folder is listed, so a temporary file left by either write would show up as a
    // second name.
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"_patient_info.json"});
}

TEST(StagedFile, NothingShowsUnderTheRealNameUntilPublishedAndAnAbandonedFileGoes) {
    test::TempDir dir;
    {
        StagedFile staged(dir.path(), "IMG_1.jpg");
        staged.append("part one, ");
        staged.append("part two");
        // 10 bytes from the first part, with its comma and blank, and 8 from the second.
        EXPECT_EQ(staged.size(), 18u);
        // In the target's own folder, since a rename cannot cross file systems.
        EXPECT_EQ(staged.path().parent_path(), dir.path());
        const std::string name = utf8Of(staged.path().filename());
        EXPECT_TRUE(name.starts_with(".IMG_1.jpg.") && name.ends_with(".tmp")) << name;
        EXPECT_EQ(test::readFile(staged.path()), "part one, part two");
    }  // never published: a client gone mid-body
    EXPECT_TRUE(test::entryNames(dir.path()).empty());
}

TEST(StagedFile, ANewFileNeverReplacesOneAlreadyThere) {
    test::TempDir dir;
    writeFileAtomically(dir / "a.jpg", "stored");
    StagedFile staged(dir.path(), "a.jpg");
    staged.append("racing copy");
    try {
        // With mustNotExist an existing target is an error and is not replaced, so the copy stored
        // first wins.
        staged.publish(dir / "a.jpg", StagedFile::Target::mustNotExist);
        ADD_FAILURE() << "published over an existing file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    staged = StagedFile(dir.path(), "b.jpg");  // the refused one goes
    EXPECT_EQ(test::readFile(dir / "a.jpg"), "stored");
    staged.append("b");
    staged.publish(dir / "b.jpg", StagedFile::Target::mustNotExist);
    EXPECT_EQ(test::entryNames(dir.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(StagedFile, AFailedPublishKeepsTheOldContentAndCleansUp) {
    test::TempDir dir;
    writeFileAtomically(dir / "photo.jpg", "stored");
    // A folder cannot be replaced by a file: the rename fails after the data was written.
    fs::create_directories(dir / "taken.jpg");
    EXPECT_THROW(writeFileAtomically(dir / "taken.jpg", "x"), fs::filesystem_error);
    // A missing folder is not created; the write fails.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "a.jpg", "x"), fs::filesystem_error);
    EXPECT_EQ(test::readFile(dir / "photo.jpg"), "stored");
    // taken.jpg is the folder made above; neither failure left a temporary file beside it.
    EXPECT_EQ(test::entryNames(dir.path()), (std::vector<std::string>{"photo.jpg", "taken.jpg"}));
}

TEST(StagedFile, ALongNameStillGivesATemporaryNameTheFileSystemTakes) {
    test::TempDir dir;
    std::string hint;
    // Ends at 150 letters, 300 bytes, which is more than the 255 allowed below.
    while (hint.size() < 300) {
        hint += "é";  // two bytes: the cut must not split one
    }
    StagedFile staged(dir.path(), hint);
    const std::string name = utf8Of(staged.path().filename());
    EXPECT_LE(staged.path().filename().native().size(), 255u);  // bytes, or UTF-16 units on Windows
    EXPECT_TRUE(name.starts_with(".éé"));
    // Takes the part between the leading dot and the next one. An odd number of bytes would mean
    // that a letter was cut in half.
    EXPECT_EQ(name.substr(1, name.find(".", 1) - 1).size() % 2, 0u);
}

TEST(CreateFolderLevel, MakesOnlyTheLastLevel) {
    test::TempDir dir;
    createFolderLevel(dir / "thumb");
    createFolderLevel(dir / "thumb");  // already there
    EXPECT_TRUE(fs::is_directory(dir / "thumb"));
    // Creating the parent too would bring back a folder that has been renamed meanwhile.
    EXPECT_THROW(createFolderLevel(dir / "renamed patient" / "thumb"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(dir / "renamed patient"));
    test::writeFile(dir / "file", "x");
    // An existing folder is accepted, but a file in its place is an error.
    EXPECT_THROW(createFolderLevel(dir / "file"), fs::filesystem_error);
}

}  // namespace
}  // namespace quorvel
