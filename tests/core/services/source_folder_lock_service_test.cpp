/*
 * Exercises the lock that keeps two processes out of one source folder, using real lock files in a
 * temporary directory. The service looks up the current folder in the fake repository when a lease
 * is acquired, so the tests move to another folder by setting the path there. changeSourceFolder()
 * instead gets the new path and a callback that stores it, and takes the lock first if a lease is
 * out. Other processes are played inside the test's own process by separate lock objects.
 */
#include "src/core/services/source_folder_lock_service.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "src/core/platform/posix/posix_file_locks.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class SourceFolderLockServiceTest : public ::testing::Test {
  protected:
    // The members are initialized before this body runs, so both paths are set. The folders must
    // exist because acquire() refuses a missing one.
    SourceFolderLockServiceTest() {
        fs::create_directories(a);
        fs::create_directories(b);
    }

    // Whether another process could take the folder now.
    static bool freeForAnotherProcess(const fs::path& folder) {
        // A lock that the probe obtains belongs to a temporary and goes at the end of this
        // statement, so asking does not keep the folder locked.
        return PosixFileLocks().tryLock(folder / SourceFolderLockService::lockFileName, "probe").held !=
               nullptr;
    }

    // The order of these members matters: the paths are built from root, the repository from a,
    // and folderLock from the repository and the log. Destruction runs backwards, so the lock goes
    // before the directory that contains its file.
    TempDir root;
    const fs::path a = root / "a";
    const fs::path b = root / "b";
    FakeLogRepository log;
    FakeSourceFolderRepository sourceFolder{a.string()};
    TestFolderLock folderLock{sourceFolder, log};
    SourceFolderLockService& service = folderLock.service;
};

TEST_F(SourceFolderLockServiceTest, TheLeasesOfOneProcessShareOneLockThatGoesWithTheLast) {
    auto server = service.acquire();
    EXPECT_TRUE(service.holds(a));
    EXPECT_FALSE(freeForAnotherProcess(a));
    auto regeneration = service.acquire();  // the same process: shared, not refused
    // The lease that first took the lock goes first here: the lock must depend on how many leases
    // remain, not on which one created it.
    server.release();
    EXPECT_TRUE(service.holds(a));
    EXPECT_FALSE(freeForAnotherProcess(a));
    regeneration.release();
    EXPECT_FALSE(service.holds(a));
    EXPECT_TRUE(freeForAnotherProcess(a));
    const auto again = service.acquire();  // and it can be taken again
    EXPECT_TRUE(service.holds(a));
}

TEST_F(SourceFolderLockServiceTest, TheHolderIsWrittenIntoTheLockFileAndItsSpellingsAreOneFolder) {
    const auto lease = service.acquire();
    const auto holder = SourceFolderHolder::fromRecord(readFile(a / SourceFolderLockService::lockFileName));
    EXPECT_EQ(holder, service.self());
    // This spelling goes through b and back and ends in a slash, yet names the folder already
    // held. Compared as plain text it would look like a second folder.
    sourceFolder.setSourceFolderPath((root / "b" / ".." / "a" / "").string());
    const auto sameFolder = service.acquire();
    EXPECT_TRUE(service.holds(a));
}

TEST_F(SourceFolderLockServiceTest, AFolderAnotherProcessHoldsIsRefusedNamingItAndChangesNothing) {
    struct Case {
        std::optional<SourceFolderHolder> holder;  // none: a record that tells nothing
        std::string text;
    };
    // A holder on testHostName is named by its process number alone. For "accueil" the host is
    // added, since a process number means nothing without its machine.
    const std::vector<Case> cases = {
        {SourceFolderHolder{SourceFolderRole::window, 4242, testHostName},
         "Dossier source déjà utilisé par une autre fenêtre de Quorvel Serveur (processus 4242)"},
        {SourceFolderHolder{SourceFolderRole::headlessServer, 17, testHostName},
         "Dossier source déjà utilisé par le serveur sans fenêtre (processus 17)"},
        {SourceFolderHolder{SourceFolderRole::regenerationTool, 5, testHostName},
         "Dossier source déjà utilisé par la régénération des images en ligne de commande (processus 5)"},
        {SourceFolderHolder{SourceFolderRole::migrationTool, 6, "accueil"},
         "Dossier source déjà utilisé par le renommage des dossiers patients en ligne de commande "
         "(processus 6 sur accueil)"},
        {std::nullopt, "Dossier source déjà utilisé par un autre programme"},
    };
    for (const auto& [holder, text] : cases) {
        SCOPED_TRACE(text);
        // Both live inside the loop so that their lock ends with each round and the next case can
        // take the same folder.
        std::optional<AnotherProcessHolding> other;
        std::unique_ptr<IHeldFileLock> somethingElse;
        if (holder) {
            other.emplace(a, *holder);
        } else {
            // The lock is real but its record cannot be read as a holder: the refusal must still
            // come, with the general text and no holder.
            somethingElse =
                PosixFileLocks().tryLock(a / SourceFolderLockService::lockFileName, "{not ours").held;
        }
        // Read once the other side holds the lock, so that the comparison after the refusal shows
        // its record was not overwritten.
        const std::string record = readFile(a / SourceFolderLockService::lockFileName);
        try {
            (void)service.acquire();
            ADD_FAILURE() << "not refused";
        } catch (const SourceFolderInUseError& refusal) {
            EXPECT_EQ(refusal.what(), text);
            EXPECT_EQ(refusal.holder(), holder);
        }
        EXPECT_EQ(readFile(a / SourceFolderLockService::lockFileName), record);
        EXPECT_FALSE(service.holds(a));
    }
    const auto lease = service.acquire();  // a refusal left no lease behind
    EXPECT_TRUE(service.holds(a));
}

TEST_F(SourceFolderLockServiceTest, AnotherServiceIsAnotherProcess) {
    // Both services run in one process and read the same repository, and still the second is
    // refused: leases are shared within one service object only. Code that needs to share a lock
    // must therefore use the same service.
    TestFolderLock otherProcess(sourceFolder, log, SourceFolderRole::migrationTool);
    const auto lease = otherProcess.service.acquire();
    EXPECT_THROW((void)service.acquire(), SourceFolderInUseError);
}

TEST_F(SourceFolderLockServiceTest, AMissingFolderIsRefusedAndNoFolderHoldsNothingUntilOneIsChosen) {
    sourceFolder.setSourceFolderPath((root / "missing").string());
    try {
        (void)service.acquire();
        ADD_FAILURE() << "not refused";
    } catch (const InvalidStateError& error) {
        EXPECT_EQ(error.message(), "Source folder does not exist");
    }
    // Reaching for the lock file must not create the folder that was missing.
    EXPECT_FALSE(fs::exists(root / "missing"));

    sourceFolder.clearSourceFolderPath();
    auto lease = service.acquire();  // a server without a folder: it writes nowhere
    EXPECT_TRUE(freeForAnotherProcess(a));
    bool stored = false;
    // The lease taken without a folder is still out, so this choice locks the folder at once and
    // puts it under that lease: releasing it below frees the folder.
    service.changeSourceFolder(a.string(), [&] { stored = true; });
    EXPECT_TRUE(stored);
    EXPECT_TRUE(service.holds(a));
    lease.release();
    EXPECT_TRUE(freeForAnotherProcess(a));
}

TEST_F(SourceFolderLockServiceTest, AFolderChosenWhileSomethingRunsIsLockedBeforeItIsStored) {
    auto lease = service.acquire();
    const fs::path c = root / "c";
    fs::create_directories(c);
    {
        // The other holder lasts for this block only. While it holds b, the change must throw
        // before the callback runs, so that the stored choice stays as it was.
        const AnotherProcessHolding other(b, {SourceFolderRole::headlessServer, 99, testHostName});
        bool stored = false;
        EXPECT_THROW(service.changeSourceFolder(b.string(), [&] { stored = true; }), SourceFolderInUseError);
        EXPECT_FALSE(stored);
    }
    bool stored = false;
    service.changeSourceFolder(c.string(), [&] { stored = true; });
    EXPECT_TRUE(stored);
    // The new folder is locked, and the former one stays so while the work that began there goes on.
    EXPECT_TRUE(service.holds(c));
    EXPECT_TRUE(service.holds(a));
    service.changeSourceFolder(std::nullopt, [] {});  // clearing needs no lock
    // One release frees both folders: the lease covers the folder it began with and the one chosen
    // while it was out.
    lease.release();
    EXPECT_TRUE(freeForAnotherProcess(a));
    EXPECT_TRUE(freeForAnotherProcess(c));
}

TEST_F(SourceFolderLockServiceTest, AFolderChosenWhileNothingRunsIsOnlyStored) {
    bool stored = false;
    service.changeSourceFolder(b.string(), [&] { stored = true; });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(service.holds(b));
    // With no lease out, even a folder held elsewhere can be chosen, because choosing takes no
    // lock. The conflict would show at the next acquire().
    const AnotherProcessHolding other(b, {SourceFolderRole::headlessServer, 99, testHostName});
    EXPECT_NO_THROW(service.changeSourceFolder(b.string(), [] {}));  // nothing of this process runs there
}

TEST_F(SourceFolderLockServiceTest, TheFirstLockOfEachFolderIsAnnouncedWithALeaseThatKeepsIt) {
    std::vector<fs::path> announced;
    // Declared before the service whose callback fills it, so by itself it would be destroyed
    // after that service. The clear() that ends the test lets the leases go first.
    std::vector<SourceFolderLockService::Lease> announcedLeases;
    TestFolderLock announcing(
        sourceFolder, log, SourceFolderRole::window,
        [&](const fs::path& folder, fs::file_time_type lockedAt, SourceFolderLockService::Lease lease) {
            announced.push_back(folder);
            // The time of the lock is the file system's, that of its lock file (the process's clock runs
            // ahead of it): the leftover sweep compares it with file times of the same clock, so a file
            // written once locked is never older.
            EXPECT_LE(lockedAt, fs::last_write_time(folder / SourceFolderLockService::lockFileName));
            const fs::path written = folder / ".upload.0a1b2c3d.tmp";
            writeFile(written, "an upload that has just begun");
            EXPECT_GE(fs::last_write_time(written), lockedAt);
            fs::remove(written);
            announcedLeases.push_back(std::move(lease));
        });
    announcing.service.acquire().release();
    // The folder is announced in its canonical form, so the expected path is made canonical too,
    // in case the temporary directory is reached through a symbolic link.
    ASSERT_EQ(announced, std::vector<fs::path>{fs::canonical(a)});
    EXPECT_FALSE(freeForAnotherProcess(a));  // the announced work (the sweep) still holds it
    announcedLeases.clear();
    EXPECT_TRUE(freeForAnotherProcess(a));

    announcing.service.acquire().release();  // locked again: not announced again
    sourceFolder.setSourceFolderPath(b.string());
    announcing.service.acquire().release();
    // Three locks were taken, two on a and one on b, but each folder is announced once.
    EXPECT_EQ(announced, (std::vector<fs::path>{fs::canonical(a), fs::canonical(b)}));
    announcedLeases.clear();  // before the service goes
}

}  // namespace
}  // namespace quorvel::test
