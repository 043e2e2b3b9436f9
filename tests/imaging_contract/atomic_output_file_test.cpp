/*
 * Checks a file writer that keeps its output under a temporary name in the target's folder until
 * commit. The order is open, write, commit; an object destroyed before commit leaves no file
 * behind. The tests look at the folder from outside, through the target's content and the number
 * of entries, so a leftover temporary file shows up as one entry too many.
 */
#include "windows_plugin/imaging/atomic_output_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace pixmill::imaging {
namespace {

using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// Hidden names count too, so a temporary file with its leading dot is not missed.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicOutputFile, ShowsTheFileOnlyOnceCommitted) {
    TempDir folder;
    const fs::path path = folder / "thumb.jpg";
    writeFile(path, "old");
    {
        AtomicOutputFile file;
        ASSERT_EQ(file.open(path), hr::ok);
        EXPECT_EQ(file.temporaryPath().parent_path(), folder.path());
        EXPECT_TRUE(file.temporaryPath().filename().string().starts_with(".thumb.jpg."));
        EXPECT_TRUE(file.temporaryPath().filename().string().ends_with(".tmp"));
        const std::string content = "new content";
        ASSERT_EQ(file.write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), hr::ok);
        // The bytes are written by now, but a reader of the target still sees the old file.
        EXPECT_EQ(readFile(path), "old");
        ASSERT_EQ(file.commit(), hr::ok);
    }
    EXPECT_EQ(readFile(path), "new content");
    // One entry means that the new file replaced the old one and that the temporary name is gone.
    EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(AtomicOutputFile, LeavesNothingWhenNotCommitted) {
    TempDir folder;
    {
        AtomicOutputFile file;
        ASSERT_EQ(file.open(folder / "preview.jpg"), hr::ok);
        const std::uint8_t byte = 1;
        ASSERT_EQ(file.write(&byte, 1), hr::ok);
    }
    // The inner block has destroyed the writer before this count, so its cleanup is part of what
    // is checked.
    EXPECT_EQ(entries(folder.path()), 0u);
}

// A name as long as the file system takes still gets a temporary name it takes: the name is shortened in
// it.
TEST(AtomicOutputFile, WritesFilesOfTheLongestNamesTheFileSystemTakes) {
    TempDir folder;
    // The temporary name adds 14 units, so 241 is the longest name that fits whole in 255, and 242
    // is the first that must be shortened.
    for (const std::size_t length :
         {std::size_t{200}, std::size_t{241}, std::size_t{242}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const fs::path path = folder / (std::string(length - 4, 'a') + ".jpg");
        AtomicOutputFile file;
        ASSERT_EQ(file.open(path), hr::ok);
        EXPECT_LE(file.temporaryPath().filename().native().size(), 255u);
        EXPECT_TRUE(file.temporaryPath().filename().string().starts_with(".aaaa"));
        const std::string content = "content";
        ASSERT_EQ(file.write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), hr::ok);
        ASSERT_EQ(file.commit(), hr::ok);
        EXPECT_EQ(readFile(path), "content");
    }
    EXPECT_EQ(entries(folder.path()), 4u);
}

TEST(AtomicOutputFile, ReportsAMissingFolder) {
    TempDir folder;
    AtomicOutputFile file;
    // A failed open leaves nothing to commit, so the commit after it must report the wrong state.
    EXPECT_EQ(file.open(folder / "missing" / "x.jpg"), hr::pathNotFound);
    EXPECT_EQ(file.commit(), hr::wrongState);
}

}  // namespace
}  // namespace pixmill::imaging
