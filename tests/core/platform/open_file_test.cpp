/*
 * Opens files through OpenFile and checks what it accepts and what its reads return. Whatever is
 * not a regular file comes back as an empty optional instead of an exception, and the in-memory
 * reads decline in the same way. The later tests replace, remove or move files while they are
 * open, to show that reads follow the opened file and not the path.
 */
#include "src/core/platform/open_file.hpp"

#include <gtest/gtest.h>

#include "src/core/platform/staged_file.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/symbolic_links.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wine.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(OpenFile, OpensRegularFilesOnlyAndGivesNoneWhereThereIsNone) {
    test::TempDir dir;
    test::writeFile(dir / "photo.jpg", "jpeg bytes");
    test::writeFile(dir / "empty.jpg", "");
    fs::create_directories(dir / "folder.jpg");

    const auto photo = OpenFile::openRegular(dir / "photo.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), 10u);
    EXPECT_EQ(photo->readAll(), "jpeg bytes");
    const auto empty = OpenFile::openRegular(dir / "empty.jpg");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(empty->readAll(), "");

    // Two different system errors are covered: a name that does not exist, and a path that goes
    // through a regular file as if it were a folder. Both count as no file.
    for (const char* name :
         {"missing.jpg", "folder.jpg", "photo.jpg/inside.jpg", "missing/inside.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(OpenFile::openRegular(dir / name));
    }
}

TEST(OpenFile, GivesNoneForALinkToNothing) {
    QUORVEL_SKIP_WITHOUT_SYMBOLIC_LINKS();
    test::TempDir dir;
    fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
    EXPECT_FALSE(OpenFile::openRegular(dir / "dangling.jpg"));
}

TEST(OpenFile, TurnsAwayAFifoWithoutWaitingForAWriter) {
    QUORVEL_SKIP_WITHOUT_FIFOS();
    test::TempDir dir;
    // Named like a photo, so the refusal has to come from the kind of the entry and not from its
    // extension.
    const fs::path fifo = dir / "medias" / "IMG_1.jpg";
    test::makeFifo(fifo);
    // A plain open of a FIFO for reading blocks until some process opens it for writing, which
    // here would be forever.
    EXPECT_TRUE(test::returnsWithoutWaitingOn({fifo}, [&] {
        EXPECT_FALSE(OpenFile::openRegular(fifo));
        EXPECT_EQ(OpenFile::readIfInMemory(fifo, 1024), std::nullopt);
        EXPECT_FALSE(OpenFile::isRegularFileInMemory(fifo));
    }));
    EXPECT_FALSE(OpenFile::openRegular("/dev/null"));  // nor a device
}

// Files just written are in the system's memory (its page cache and name cache): read from there at once.
TEST(OpenFile, ReadsFromMemoryOnlyRegularFilesWithinTheBound) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not tell whether a file's pages are in memory: such reads always decline";
#endif
    test::TempDir dir;
    test::writeFile(dir / "thumb.jpg", "thumbnail bytes");
    test::writeFile(dir / "empty.jpg", "");
    fs::create_directories(dir / "folder.jpg");

    EXPECT_EQ(OpenFile::readIfInMemory(dir / "thumb.jpg", 1024), "thumbnail bytes");
    // The bound is inclusive: "thumbnail bytes" is 15 bytes long, so 15 accepts it and 14 below
    // declines.
    EXPECT_EQ(OpenFile::readIfInMemory(dir / "thumb.jpg", 15), "thumbnail bytes");
    // An empty file gives an empty string, which callers can tell from the nullopt of a declined
    // read.
    EXPECT_EQ(OpenFile::readIfInMemory(dir / "empty.jpg", 1024), "");
    EXPECT_EQ(OpenFile::readIfInMemory(dir / "thumb.jpg", 14), std::nullopt);  // larger than the bound
    EXPECT_TRUE(OpenFile::isRegularFileInMemory(dir / "thumb.jpg"));
    for (const char* name : {"missing.jpg", "folder.jpg", "thumb.jpg/inside.jpg", "missing/inside.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenFile::readIfInMemory(dir / name, 1024), std::nullopt);
        EXPECT_FALSE(OpenFile::isRegularFileInMemory(dir / name));
    }
}

TEST(OpenFile, KeepsTheContentItWasOpenedWithWhenTheFileIsReplacedOrRemoved) {
    QUORVEL_SKIP_UNDER_WINE_WHEN_REPLACING_OPEN_FILES();
    test::TempDir dir;
    const fs::path path = dir / "thumb.jpg";
    writeFileAtomically(path, "first thumbnail");
    auto first = OpenFile::openRegular(path);
    ASSERT_TRUE(first);
    // The new content has to arrive as another file under the same name. Written in place, it
    // would change the bytes that the open file reads.
    writeFileAtomically(path, "second");
    EXPECT_EQ(first->readAll(), "first thumbnail");
    EXPECT_EQ(first->size(), 15u);

    auto second = OpenFile::openRegular(path);
    ASSERT_TRUE(second);
    fs::remove(path);
    // The name is already gone, so preloading has to work from the open file and not from its
    // path.
    second->preload();
    EXPECT_EQ(second->readAll(), "second");
}

TEST(OpenFile, MovingHandsTheFileOverAndReadsMoreThanAKilobyteBlockAtATime) {
    test::TempDir dir;
    // 204817 bytes, 17 more than a whole number of kilobyte blocks, so the last block is a partial
    // one. The pattern repeats every 251 bytes, which does not line up with such blocks: one
    // skipped or read twice changes the result.
    std::string large(200 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 % 251);
    }
    test::writeFile(dir / "raw.jpg", large);
    auto opened = OpenFile::openRegular(dir / "raw.jpg");
    ASSERT_TRUE(opened);
    OpenFile file = *std::move(opened);
    EXPECT_EQ(opened->descriptor(), noNativeFileHandle);  // NOLINT(bugprone-use-after-move): moved from
    file.preload();
    EXPECT_EQ(file.size(), large.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both large strings.
    EXPECT_TRUE(file.readAll() == large);

    OpenFile other = *OpenFile::openRegular(dir / "raw.jpg");
    test::writeFile(dir / "small.jpg", "small");
    // Assigns over an object that already holds an open file; the reads after it must come from
    // the new one.
    other = *OpenFile::openRegular(dir / "small.jpg");
    EXPECT_EQ(other.readAll(), "small");
}

}  // namespace
}  // namespace quorvel
