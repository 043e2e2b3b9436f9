/*
 * Stages an upload in one file system and publishes it into another, where a plain rename() fails
 * and the bytes have to be copied. Afterwards neither folder may hold a leftover.
 */
#include "src/core/platform/staged_file.hpp"

#include <gtest/gtest.h>
#include <sys/statfs.h>

#include "tests/support/entry_names.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(StagedFile, PublishesAcrossFileSystemsByCopying) {
    test::TempDir dir;
    const fs::path shm = "/dev/shm";
    struct statfs here {};
    struct statfs there {};
    // Compares the kinds of file system, so two separate ones of the same kind also skip the test.
    if (statfs(dir.path().c_str(), &here) != 0 || statfs(shm.c_str(), &there) != 0 ||
        here.f_type == there.f_type) {
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary directory";
    }
    test::TempDir spool(shm);
    StagedFile staged(spool.path(), "upload");
    staged.append("bytes from the network");
    staged.publish(dir / "photo.jpg", StagedFile::Target::mustNotExist);
    EXPECT_EQ(test::readFile(dir / "photo.jpg"), "bytes from the network");
    EXPECT_EQ(test::entryNames(dir.path()), std::vector<std::string>{"photo.jpg"});
    EXPECT_TRUE(test::entryNames(spool.path()).empty());
}

}  // namespace
}  // namespace quorvel
