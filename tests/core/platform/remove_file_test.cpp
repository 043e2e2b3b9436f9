/*
 * Checks that removeFile deletes a file, accepts one already gone and throws for a folder, leaving
 * it in place.
 */
#include "src/core/platform/remove_file.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool isWindows = true;
#else
constexpr bool isWindows = false;
#endif

TEST(RemoveFile, RemovesAFileTakesAFileAlreadyGoneAndNeverAFolder) {
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "jpeg bytes");
    // Empty on purpose: std::filesystem::remove deletes an empty folder, so a folder has to be
    // ruled out separately.
    fs::create_directories(dir / "empty folder.jpg");
    fs::create_directories(dir / "folder" / "inside");

    removeFile(dir / "photo.jpg");
    EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
    EXPECT_NO_THROW(removeFile(dir / "photo.jpg"));
    // A missing parent folder also means that the file is gone.
    EXPECT_NO_THROW(removeFile(dir / "missing" / "photo.jpg"));

    test::writeFile(dir / "kept.jpg", "kept");
    std::vector<const char*> refused{"empty folder.jpg", "folder"};
    if (!isWindows) {
        refused.push_back("kept.jpg/inside.jpg");  // Windows says "path not found", as for a missing folder
    }
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        try {
            removeFile(dir / name);
            // Reached only if nothing was thrown. It records the failure without ending the test,
            // so the remaining names are still tried.
            ADD_FAILURE() << "removed";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), dir / name);
            EXPECT_TRUE(std::string(error.what()).find("Cannot delete file") != std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "empty folder.jpg"));
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(test::readFile(dir / "kept.jpg"), "kept");
}

}  // namespace
}  // namespace quorvel
