#include "src/core/platform/remove_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(RemoveFile, RemovesAFileTakesAFileAlreadyGoneAndNeverAFolder) {
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "jpeg bytes");
    fs::create_directories(dir / "empty folder.jpg");
    fs::create_directories(dir / "folder" / "inside");

    removeFile(dir / "photo.jpg");
    EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
    EXPECT_NO_THROW(removeFile(dir / "photo.jpg"));
    EXPECT_NO_THROW(removeFile(dir / "missing" / "photo.jpg"));

    test::writeFile(dir / "kept.jpg", "kept");
    for (const char* name : {"empty folder.jpg", "folder", "kept.jpg/inside.jpg"}) {
        SCOPED_TRACE(name);
        try {
            removeFile(dir / name);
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
