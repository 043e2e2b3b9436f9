// The platform layer under the neutral core, on the system of the build (POSIX here, Win32 in the Windows
// build, under Wine): the answers the pipeline relies on.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#if !defined(_WIN32)
#include "tests/support/fifo.hpp"
#endif
#include "windows_plugin/platform/files.hpp"
#include "windows_plugin/platform/memory.hpp"
#include "windows_plugin/platform/thread.hpp"

namespace pixmill::platform {
namespace {

using quorvel::test::readFile;
using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// The expected paths are built from u8 literals, which std::filesystem reads as UTF-8 on every
// system, so the comparison does not depend on the narrow code page of Windows. The bytes E5 86
// 99, for example, must come out as U+5199.
TEST(PlatformFiles, PathsFromUtf8KeepEveryCharacter) {
    const fs::path path = pathFromUtf8("Zo\xC3\xA9 P\xC3\xA9rez/\xE5\x86\x99\xE7\x9C\x9F.jpg");
    EXPECT_EQ(path.filename(), fs::path(u8"\u5199\u771f.jpg"));
    EXPECT_EQ(path.parent_path(), fs::path(u8"Zo\u00e9 P\u00e9rez"));
    EXPECT_TRUE(pathFromUtf8("").empty());
}

TEST(PlatformFiles, InputFilesReadAtAnyOffsetAndTellWhatIsMissing) {
    TempDir folder;
    writeFile(folder / "photo.jpg", "0123456789");
    std::shared_ptr<const InputFile> file;
    ASSERT_EQ(InputFile::open(folder / "photo.jpg", file), hr::ok);
    EXPECT_EQ(file->size(), 10u);
    std::uint8_t bytes[8] = {};
    std::size_t read = 0;
    // Only 4 of the 10 bytes lie past offset 6, though 8 are asked for. A short read still gives
    // hr::ok, so a caller has to go by the count in read and not by the code.
    ASSERT_EQ(file->readAt(6, bytes, sizeof bytes, read), hr::ok);
    EXPECT_EQ(read, 4u);  // short at the end
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), read), "6789");

    std::shared_ptr<const InputFile> missing;
    // POSIX gives ENOENT both for a missing file and for a missing folder on the way, so the layer
    // has to tell the two apart itself. A folder can even be opened for reading there, which makes
    // its refusal a check of its own.
    EXPECT_EQ(InputFile::open(folder / "missing.jpg", missing), hr::fileNotFound);
    EXPECT_EQ(InputFile::open(folder / "no" / "missing.jpg", missing), hr::pathNotFound);
    EXPECT_EQ(InputFile::open(folder.path(), missing), hr::accessDenied);
}

#if !defined(_WIN32)
TEST(PlatformFiles, APipeNamedLikeAPhotoIsRefusedWithoutWaitingForAWriter) {
    TempDir folder;
    const fs::path pipe = folder / "medias" / "IMG_1.jpg";
    quorvel::test::makeFifo(pipe);
    HRESULT result = hr::ok;
    // Opening a pipe for reading normally blocks until someone opens it for writing. The result
    // starts as hr::ok, so a call that never assigned it would fail the check below.
    EXPECT_TRUE(quorvel::test::returnsWithoutWaitingOn({pipe}, [&] {
        std::shared_ptr<const InputFile> file;
        result = InputFile::open(pipe, file);
    }));
    EXPECT_EQ(result, hr::accessDenied);
}
#endif

TEST(PlatformFiles, NewFilesAreNeverOpenedTwiceAndReplaceOthersWhenMoved) {
    TempDir folder;
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(OutputFile::createNew(folder / ".thumb.tmp", file), hr::ok);
    std::unique_ptr<OutputFile> again;
    // The name is taken while the first file is still open, and the second call must fail instead
    // of truncating or sharing it.
    EXPECT_EQ(OutputFile::createNew(folder / ".thumb.tmp", again), hr::fileExists);
    EXPECT_EQ(OutputFile::createNew(folder / "missing" / ".thumb.tmp", again), hr::pathNotFound);

    const std::string content = "new thumbnail";
    // The tail goes in before the head, so writeAt has to honour its offset and not append: 4
    // bytes of "head" and 13 of content give the 17 read back below.
    ASSERT_EQ(file->writeAt(4, reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
              hr::ok);
    ASSERT_EQ(file->writeAt(0, reinterpret_cast<const std::uint8_t*>("head"), 4), hr::ok);
    ASSERT_EQ(file->flush(), hr::ok);
    // The file is closed before the move, because an open handle can keep Windows from renaming
    // it.
    ASSERT_EQ(file->close(), hr::ok);

    writeFile(folder / "thumb.jpg", "earlier thumbnail");
    ASSERT_EQ(replaceFile(folder / ".thumb.tmp", folder / "thumb.jpg"), hr::ok);
    EXPECT_EQ(readFile(folder / "thumb.jpg"), "headnew thumbnail");
    EXPECT_FALSE(fs::exists(folder / ".thumb.tmp"));
}

TEST(PlatformFiles, FoldersAreFoundAndMadeOnlyInAFolderThatExists) {
    TempDir folder;
    EXPECT_EQ(pathState(folder.path()), PathState::exists);
    EXPECT_EQ(pathState(folder / "patient"), PathState::missing);
    EXPECT_EQ(pathState(folder / "patient" / "thumb"), PathState::missing);
    writeFile(folder / "file", "x");
    // A file in the middle of a path is a different system error from a missing name, yet both
    // have to count as missing.
    EXPECT_EQ(pathState(folder / "file" / "thumb"), PathState::missing);  // through a file

    // A patient folder renamed or deleted is not made again for its thumb/ folder.
    const fs::path patient = folder.path() / pathFromUtf8("No\xC3\xABl");
    // Only the last level may be made. A recursive creation would bring the patient folder back as
    // a side effect.
    EXPECT_EQ(createFolder(patient / "thumb"), hr::pathNotFound);
    EXPECT_EQ(pathState(patient), PathState::missing);

    ASSERT_EQ(createFolder(patient), hr::ok);
    ASSERT_EQ(createFolder(patient / "thumb"), hr::ok);
    EXPECT_TRUE(fs::is_directory(patient / "thumb"));
    EXPECT_EQ(createFolder(patient / "thumb"), hr::ok);  // already there
    EXPECT_TRUE(failed(createFolder(folder / "file" / "thumb")));
    EXPECT_TRUE(failed(createFolder(folder / "file")));  // a file has the name
    EXPECT_EQ(readFile(folder / "file"), "x");
}

TEST(PlatformMemory, PagesAreWritableToTheEnd) {
    const std::size_t bytes = std::size_t{6} << 20;
    // 6 << 20 is 6,291,456 bytes; writing the first and the last of them shows that the whole
    // range is usable.
    const Pages pages = allocatePages(bytes);
    ASSERT_NE(pages.data, nullptr);
    pages.data[0] = 1;
    pages.data[bytes - 1] = 2;
    EXPECT_EQ(pages.data[0] + pages.data[bytes - 1], 3);
    releasePages(pages);
}

TEST(PlatformThread, RunsWorkAndIsJoinedOrDetached) {
    std::atomic<int> done{0};
    Thread joined;
    // The work captures a local by reference, which holds only because the thread is joined before
    // the test ends.
    ASSERT_EQ(Thread::start([&] { done += 1; }, joined), hr::ok);
    EXPECT_TRUE(joined.joinable());
    joined.join();
    EXPECT_FALSE(joined.joinable());
    EXPECT_EQ(done.load(), 1);

    Thread first;
    ASSERT_EQ(Thread::start([&] { done += 1; }, first), hr::ok);
    // Moving hands over the duty to join: the source is no longer joinable, and only the new owner
    // waits for the thread.
    Thread moved = std::move(first);
    EXPECT_FALSE(first.joinable());
    moved.join();
    EXPECT_EQ(done.load(), 2);

    // A detached thread runs on by itself; what it uses it owns.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    Thread detached;
    ASSERT_EQ(Thread::start([ran] { *ran = true; }, detached), hr::ok);
    detached.detach();
    EXPECT_FALSE(detached.joinable());
    // The wait is bounded at 5000 sleeps of at least 1 ms, about five seconds or more. If it runs
    // out, the thread still shares ownership of the flag and can set it later without harm.
    for (int i = 0; i < 5000 && !*ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ran->load());
}

}  // namespace
}  // namespace pixmill::platform
