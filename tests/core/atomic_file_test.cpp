/*
 * Checks through a real temporary folder that writing a file replaces it whole or leaves the old
 * one alone. The first two tests write, then compare both the stored content and the folder
 * listing, so a leftover temporary file fails them. The last one looks only at the temporary name.
 */
#include "src/core/util/atomic_file.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Dot files are listed too, so a hidden leftover would show. The order is unspecified: sort before
// comparing several names.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir / "_patient_info.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(test::readFile(file), "second, longer");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"_patient_info.json"});
}

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldContentAndCleansUp) {
    test::TempDir dir;
    const fs::path file = dir / "photo.jpg";
    writeFileAtomically(file, "stored");
    // A directory cannot be replaced by a file: the rename fails after the data was written.
    fs::create_directories(dir / "taken.jpg");
    EXPECT_THROW(writeFileAtomically(dir / "taken.jpg", "x"), fs::filesystem_error);
    // The parent folder is not created for the caller: a missing one is an error.
    EXPECT_THROW(writeFileAtomically(dir / "missing" / "a.jpg", "x"), fs::filesystem_error);
    EXPECT_EQ(test::readFile(file), "stored");
    auto names = entries(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"photo.jpg", "taken.jpg"}));
}

// The temporary file shares the target's folder, which keeps the final rename within one file
// system.
TEST(WriteFileAtomically, TemporaryNamesAreHidden) {
    const fs::path temporary = temporaryPathFor("/a/b/IMG_1.jpg");
    EXPECT_EQ(temporary.parent_path(), fs::path("/a/b"));
    EXPECT_TRUE(temporary.filename().string().starts_with(".IMG_1.jpg."));
    EXPECT_TRUE(temporary.filename().string().ends_with(".tmp"));
}

}  // namespace
}  // namespace quorvel
