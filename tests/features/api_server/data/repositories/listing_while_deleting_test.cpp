// Listings made while another device deletes photos: what vanishes between a folder's listing and the
// look at an entry is skipped, never a failure (nor an error in the log).

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"
#include "tests/features/api_server/data/repositories/patient_store_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_image_processing_repository.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(ListingWhileDeleting, EveryListingGoesThroughWhilePhotosComeAndGo) {
    PatientStoreFixture store;
    const fs::path medias = store.makePatientFolder("u1", "Jean Dupont patient_p1") / "medias";
    fs::create_directories(medias);
    PatientLocks locks;
    FakeImageProcessingRepository imaging;
    FakeClock clock{localDate(2026, 12, 15)};
    MediaRepositoryImpl media{store.sourceFolders, imaging, store.log, clock, locks};
    PatientRepositoryImpl patients{store.sourceFolders, store.log, locks};
    UserStatsRepositoryImpl stats{store.sourceFolders, store.log};

    // Photos named without a date, so that a listing looks at each file's time as well as its size.
    std::atomic<bool> done{false};
    std::jthread churn([&] {  // joined on every way out of the test
        for (int round = 0; round < 300; ++round) {
            for (int i = 0; i < 50; ++i) {
                writeFile(medias / ("photo " + std::to_string(i) + ".jpg"), "x");
            }
            for (int i = 0; i < 50; ++i) {
                fs::remove(medias / ("photo " + std::to_string(i) + ".jpg"));
            }
        }
        done = true;
    });
    int listings = 0;
    while (!done) {
        ASSERT_NO_THROW(media.listMedia("u1", "p1"));
        ASSERT_NO_THROW(patients.getAllPatients("u1"));
        ASSERT_NO_THROW(stats.getUserStats("u1"));
        ++listings;
    }
    churn.join();
    EXPECT_GT(listings, 0);
    EXPECT_TRUE(store.log.entries().empty()) << store.log.entries().front().message;
}

}  // namespace
}  // namespace quorvel::test
