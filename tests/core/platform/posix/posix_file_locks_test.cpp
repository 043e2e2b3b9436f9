/*
 * Takes locks on a file in a temporary folder and reads the file between attempts, since the
 * holder's record is its content. A lock lasts as long as the held object of its attempt, so the
 * scopes and resets in these tests decide when it is let go. One test forks to see the lock from
 * another process.
 */
#include "src/core/platform/posix/posix_file_locks.hpp"

#include <csignal>
#include <system_error>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

class PosixFileLocksTest : public ::testing::Test {
  protected:
    TempDir folder;
    const std::filesystem::path file = folder / ".lock";
    PosixFileLocks locks;
};

TEST_F(PosixFileLocksTest, TheHolderWritesItsRecordAndASecondAttemptReadsItAndChangesNothing) {
    auto first = locks.tryLock(file, "first holder");
    ASSERT_NE(first.held, nullptr);
    EXPECT_FALSE(first.unenforced);
    EXPECT_EQ(readFile(file), "first holder");

    // A second opening of the file, in this process as in another one, is refused and reads the record.
    const auto second = locks.tryLock(file, "second holder");
    EXPECT_EQ(second.held, nullptr);
    EXPECT_EQ(second.holderRecord, "first holder");
    EXPECT_EQ(readFile(file), "first holder");

    first.held.reset();  // let go: the record goes with it, and the next attempt takes the lock
    EXPECT_EQ(readFile(file), "");
    const auto third = locks.tryLock(file, "third holder");
    ASSERT_NE(third.held, nullptr);
    EXPECT_EQ(readFile(file), "third holder");
}

TEST_F(PosixFileLocksTest, ARecordReplacesALongerOneAndIsCutBeforeTheLockedByte) {
    writeFile(file, std::string(100, 'x'));
    {
        // Without cutting the file first, the 100 old bytes would leave "short" followed by 95 x.
        const auto attempt = locks.tryLock(file, "short");
        EXPECT_EQ(readFile(file), "short");
    }
    // Twice as long as the room before the locked byte. The record stops one byte short of that
    // offset.
    const std::string huge(2 * IFileLocks::lockedByteOffset, 'y');
    const auto attempt = locks.tryLock(file, huge);
    ASSERT_NE(attempt.held, nullptr);
    EXPECT_EQ(readFile(file).size(), IFileLocks::lockedByteOffset - 1);
}

TEST_F(PosixFileLocksTest, TheSystemLetsTheLockGoWhenTheHoldingProcessIsKilled) {
    // The pipe orders the two processes: the parent must not try the lock before the child has it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto attempt = PosixFileLocks().tryLock(file, "child");
        // The outcome goes back as a character because a failed assertion in the child would not
        // be counted by the parent.
        const char held = attempt.held ? '1' : '0';
        (void)::write(ready[1], &held, 1);
        // Stays here until killed. Leaving the block would destroy the lock and run the rest of
        // the test a second time.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, '1');

    EXPECT_EQ(locks.tryLock(file, "parent").held, nullptr);  // held by the other process
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has seen the child's end, so this attempt does not race with the kill.
    const auto attempt = locks.tryLock(file, "parent");
    EXPECT_NE(attempt.held, nullptr);  // no unlock ever ran: the system let it go
}

TEST_F(PosixFileLocksTest, AFileThatCannotBeOpenedIsAnError) {
    // An exception keeps an unusable path apart from a lock held elsewhere, which comes back as a
    // null held.
    EXPECT_THROW((void)locks.tryLock(folder / "missing" / ".lock", "record"), std::system_error);
    std::filesystem::create_directory(folder / "a folder");
    EXPECT_THROW((void)locks.tryLock(folder / "a folder", "record"), std::system_error);
}

}  // namespace
}  // namespace quorvel::test
