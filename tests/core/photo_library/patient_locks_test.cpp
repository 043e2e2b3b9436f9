/*
 * Checks which holders of a patient's locks may overlap and which must wait. Guards are kept in
 * optionals so that a test can release one at a chosen moment, while a second thread tries to take
 * the conflicting lock and its future shows whether it is still waiting. The last test has several
 * threads compete for one patient and looks for a rename that overlaps a write.
 */
#include "src/core/photo_library/patient_locks.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(PatientLocks, WritersShareAPatientAndARenameWaitsForThemAll) {
    PatientLocks locks;
    std::optional<PatientLocks::Guard> upload = locks.forWriting("/photos/user_u", "p1");
    std::optional<PatientLocks::Guard> thumbnails = locks.forWriting("/photos/user_u", "p1");  // not blocked
    std::atomic<bool> renamed{false};
    auto rename = std::async(std::launch::async, [&] {
        const auto guard = locks.forRenaming("/photos/user_u/", "p1");  // the same folder, spelt otherwise
        renamed = true;
    });
    // A timeout is what a blocked thread gives. A thread slow to start gives it too, so a busy
    // machine can hide an error here but not raise a false one.
    EXPECT_EQ(rename.wait_for(50ms), std::future_status::timeout);
    upload.reset();
    // One writer is still left: the first release must not let the rename in.
    EXPECT_EQ(rename.wait_for(50ms), std::future_status::timeout);
    thumbnails.reset();
    rename.get();
    EXPECT_TRUE(renamed.load());
}

TEST(PatientLocks, AWriterWaitsForARenameOfItsPatientOnly) {
    PatientLocks locks;
    std::optional<PatientLocks::Guard> rename = locks.forRenaming("/photos/user_u", "p1");
    // Another patient, or the same id of another user, goes on at once.
    { const auto other = locks.forWriting("/photos/user_u", "p2"); }
    { const auto otherUser = locks.forRenaming("/photos/user_v", "p1"); }
    auto upload =
        std::async(std::launch::async, [&] { const auto guard = locks.forWriting("/photos/user_u", "p1"); });
    EXPECT_EQ(upload.wait_for(50ms), std::future_status::timeout);
    // Must come before the end of the test, as the future of std::async waits for its thread when
    // destroyed.
    rename.reset();
    EXPECT_EQ(upload.wait_for(5s), std::future_status::ready);
}

TEST(PatientLocks, APhotoHasOneHolderAtATimeWhileThePatientsOtherPhotosGoOn) {
    PatientLocks locks;
    const auto patient = locks.forWriting("/photos/user_u", "p1");
    // Taken while the patient's writing lock is held, so the two kinds must not block each other
    // within one thread.
    std::optional<PatientLocks::Guard> upload = locks.forPhoto("/photos/user_u", "p1", "IMG_1.jpg");
    // Another photo, the same name in another patient, and the patient's lock itself go on at once.
    { const auto other = locks.forPhoto("/photos/user_u", "p1", "IMG_2.jpg"); }
    { const auto otherPatient = locks.forPhoto("/photos/user_u", "p2", "IMG_1.jpg"); }
    { const auto writer = locks.forWriting("/photos/user_u", "p1"); }
    std::atomic<bool> deleted{false};
    auto remove = std::async(std::launch::async, [&] {
        const auto guard = locks.forPhoto("/photos/user_u/", "p1", "IMG_1.jpg");
        deleted = true;
    });
    EXPECT_EQ(remove.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(deleted.load());
    upload.reset();
    EXPECT_EQ(remove.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(deleted.load());
}

TEST(PatientLocks, ManyThreadsNeverSeeARenameAndAWriteAtOnce) {
    PatientLocks locks;
    std::atomic<int> writers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Adding t shifts the turns, so the threads rename at different iterations; each
                // makes 200 renames and 1800 writes.
                if ((i + t) % 10 == 0) {
                    const auto guard = locks.forRenaming("/u", "p");
                    // Writers raise and lower the count inside their guard, so a rename that
                    // excludes them can only read 0.
                    overlap = overlap || writers.load() != 0;
                } else {
                    const auto guard = locks.forWriting("/u", "p");
                    ++writers;
                    --writers;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlap.load());
}

}  // namespace
}  // namespace quorvel
