/*
 * Checks how long a regeneration run keeps the source folder locked: until its last photo is
 * written, even if its progress stream ended earlier. The fake image processing passes through a
 * CountingGate, which lets a test stop a run in the middle of a photo and probe the lock from
 * outside. The gate counts entries over the whole test, so holdFrom(n) stops the n-th photo and
 * those after it, whichever run they belong to.
 */
#include "src/features/image_processing/application/locked_regeneration_service.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/errors/error_text.hpp"
#include "src/features/image_processing/application/regeneration_service.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_image_processing_repository.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/gate.hpp"
#include "src/core/platform/posix/posix_file_locks.hpp"
#include "tests/support/source_folder_locks.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// How a run's stream ended.
class Ending {
  public:
    // The empty first handler ignores progress. The other two may be called on a worker thread
    // while the test reads, hence the mutex for the text and the atomic flag.
    explicit Ending(const std::shared_ptr<RegenerationProgressStream>& stream)
        : _subscription(stream->subscribe(inlineExecutor(),
                                          {{},
                                           [this](const std::exception_ptr& error) {
                                               std::lock_guard lock(_mutex);
                                               _error = errorText(error);
                                           },
                                           [this] {
                                               _ended = true;
                                           }},
                                          RegenerationProgressStream::Start::withCurrent)) {}

    [[nodiscard]] bool ended() const { return _ended; }
    [[nodiscard]] std::string error() const {
        std::lock_guard lock(_mutex);
        return _error;
    }

  private:
    mutable std::mutex _mutex;
    std::string _error;
    std::atomic<bool> _ended{false};
    // Declared last, so that it is built after the members its callbacks write to and destroyed
    // before them.
    Subscription _subscription;
};

class LockedRegenerationServiceTest : public ::testing::Test {
  protected:
    LockedRegenerationServiceTest() {
        for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"}) {
            writeFile(source / "user_u" / "Anne patient_a" / "medias" / photo, "photo");
        }
        imageProcessing.beforeGenerating = [this](const std::string&) {
            gate.enter();
        };
    }
    // Runs before the members are destroyed. If an ASSERT left the test early, a worker would
    // still stand in the gate, and the pool could not finish its work.
    ~LockedRegenerationServiceTest() override { gate.open(); }

    // Tries the lock through a separate PosixFileLocks, as another process would. The result is a
    // temporary, destroyed at the end of the expression, so that a probe that succeeds does not
    // stay in the way.
    bool freeForAnotherProcess() const {
        return PosixFileLocks().tryLock(source / SourceFolderLockService::lockFileName, "probe").held != nullptr;
    }

    TempDir root;
    const fs::path source = root / "source";
    FakeSourceFolderRepository sourceFolder{source.string()};
    FakeImageProcessingRepository imageProcessing;
    FakeLogRepository log;
    PatientLocks patientLocks;
    CountingGate gate;
    WorkPool pool{3};
    TestFolderLock folderLock{sourceFolder, log};
    // Declared last and so destroyed first, while the pool, the lock and the fakes it works with
    // still exist. The 1 is the number of photos in flight, which makes the gate's counts
    // predictable.
    LockedRegenerationService service{
        std::make_unique<RegenerationService>(sourceFolder, imageProcessing, log, patientLocks, pool, 1),
        folderLock.service};
};

TEST_F(LockedRegenerationServiceTest, HoldsTheFolderUntilTheRunHasEnded) {
    // The first photo passes and the second is held, so the lock is probed in the middle of the
    // run.
    gate.holdFrom(2);
    const Ending run(service.regenerateAllImages(false, RegenerationType::thumbnail));
    ASSERT_TRUE(gate.waitForWaiting(1));
    EXPECT_FALSE(freeForAnotherProcess());
    gate.open();
    ASSERT_TRUE(eventually([&] { return run.ended(); }));
    EXPECT_EQ(run.error(), "");
    EXPECT_EQ(imageProcessing.calls().size(), 3U);
    // The lock is given back after the stream has ended, perhaps a moment later, so this waits.
    EXPECT_TRUE(eventually([&] { return freeForAnotherProcess(); }));
}

TEST_F(LockedRegenerationServiceTest, ACancelledRunHoldsTheFolderUntilItsPhotoInFlightIsWritten) {
    gate.holdFrom(1);
    const Ending run(service.regenerateAllImages(false, RegenerationType::thumbnail));
    ASSERT_TRUE(gate.waitForWaiting(1));
    // cancel() waits for the held photo. Called on this thread it would never return, as the gate
    // is opened further down.
    std::thread cancelling([&] { service.cancel(); });
    ASSERT_TRUE(eventually([&] { return run.ended(); }));  // the stream ends at once
    EXPECT_FALSE(freeForAnotherProcess());                   // the photo is still being written
    gate.open();
    cancelling.join();
    // No waiting here: once cancel() has returned, the folder must already be free.
    EXPECT_TRUE(freeForAnotherProcess());
    EXPECT_EQ(imageProcessing.calls().size(), 1U);
}

TEST_F(LockedRegenerationServiceTest, ACancelOfARunReachesItsLeaseAndNoNewerRunsLease) {
    // The first run goes through; the second holds its first photo.
    const auto first = service.regenerateAllImages(false, RegenerationType::thumbnail);
    const Ending firstRun(first);
    ASSERT_TRUE(eventually([&] { return firstRun.ended(); }));
    // The first run used entries 1 to 3, so entry 4 is the first photo of the second run.
    gate.holdFrom(4);
    const auto second = service.regenerateAllImages(false, RegenerationType::thumbnail);
    const Ending secondRun(second);
    ASSERT_TRUE(gate.waitForWaiting(1));

    // Called on this thread on purpose: if it waited for the second run's held photo, the test
    // would hang.
    service.cancelRun(*first);  // late: the second run keeps the folder
    EXPECT_FALSE(secondRun.ended());
    EXPECT_FALSE(freeForAnotherProcess());

    std::thread cancelling([&] { service.cancelRun(*second); });
    ASSERT_TRUE(eventually([&] { return secondRun.ended(); }));
    EXPECT_FALSE(freeForAnotherProcess());  // its photo is still being written
    gate.open();
    cancelling.join();
    EXPECT_TRUE(freeForAnotherProcess());
}

TEST_F(LockedRegenerationServiceTest, ARunRefusedTheFolderWritesNothingAndSaysWhoHoldsIt) {
    {
        // Lives in this block alone, so the other holder is gone before the folder is removed
        // below.
        const AnotherProcessHolding server(source, {SourceFolderRole::headlessServer, 4242, testHostName});
        const Ending refused(service.regenerateAllImages(false, RegenerationType::both));
        ASSERT_TRUE(eventually([&] { return refused.ended(); }));
        EXPECT_EQ(refused.error(), "Dossier source déjà utilisé par le serveur sans fenêtre (processus 4242)");
        // Counting works while another process holds the folder. Three photos, three missing: the
        // refused run wrote nothing.
        EXPECT_EQ(service.getRegenerationStats(RegenerationType::both), (RegenerationStats{3, 3}));  // reads
    }
    fs::remove_all(source);  // nothing to lock: the run itself says what is wrong
    const Ending missing(service.regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(eventually([&] { return missing.ended(); }));
    EXPECT_EQ(missing.error(), "Bad state: Source folder does not exist");
    EXPECT_TRUE(imageProcessing.calls().empty());
}

}  // namespace
}  // namespace quorvel::test
