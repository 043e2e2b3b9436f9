/*
 * Checks a regeneration run from scan to last event: which files count as photos, what is rebuilt,
 * how progress, failures and cancelling are reported, and how a run shares the pool and the
 * patient locks with other work. A run works on pool threads and reports through a stream, which
 * Recorder collects for comparison. Most timing is steered by a CountingGate in the fake's
 * beforeGenerating hook: it holds photos from the n-th on, so a test can act while they are in
 * flight and then open it. A gate must be opened before anything that waits for a held photo.
 */
#include "src/features/image_processing/application/regeneration_service.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/errors/error_text.hpp"
#include "src/features/image_processing/application/image_resizing_service.hpp"
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#include "tests/features/image_processing/support/fake_image_resizer.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_image_processing_repository.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Everything one run's stream delivered, in order.
class Recorder {
  public:
    // The three handlers may be called on a pool thread while the test reads, so each takes the
    // mutex. Errors are kept as text, which makes them comparable with expected messages.
    explicit Recorder(const std::shared_ptr<RegenerationProgressStream>& stream)
        : _subscription(stream->subscribe(inlineExecutor(),
                                          {[this](const RegenerationProgressEntity& event) {
                                               std::lock_guard lock(_mutex);
                                               _events.push_back(event);
                                           },
                                           [this](const std::exception_ptr& error) {
                                               std::lock_guard lock(_mutex);
                                               _errors.push_back(errorText(error));
                                           },
                                           [this] {
                                               std::lock_guard lock(_mutex);
                                               ++_ends;
                                               _ended.notify_all();
                                           }},
                                          RegenerationProgressStream::Start::withCurrent)) {}

    // Waits for the end of the stream; false when it did not come in time.
    bool waitForEnd(std::chrono::milliseconds timeout = 10s) {
        // The condition looks at the count, so an end that came before this call is not missed.
        // The wait is bounded, so that a stream that never ends fails the test instead of hanging
        // it.
        std::unique_lock lock(_mutex);
        return _ended.wait_for(lock, timeout, [this] { return _ends > 0; });
    }
    // Returns a copy made under the lock, as the run may still be adding events.
    [[nodiscard]] std::vector<RegenerationProgressEntity> events() const {
        std::lock_guard lock(_mutex);
        return _events;
    }
    [[nodiscard]] std::vector<std::string> errors() const {
        std::lock_guard lock(_mutex);
        return _errors;
    }
    // Kept as a count rather than a flag, so that a test can tell one end from two.
    [[nodiscard]] int ends() const {
        std::lock_guard lock(_mutex);
        return _ends;
    }

  private:
    mutable std::mutex _mutex;
    std::condition_variable _ended;
    std::vector<RegenerationProgressEntity> _events;
    std::vector<std::string> _errors;
    int _ends{0};
    // Declared last: it is built once the members above are ready for callbacks, and goes before
    // they do.
    Subscription _subscription;
};

}  // namespace
}  // namespace quorvel::test

namespace quorvel {
// googletest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of the
// entity. This is why the test namespaces are closed above and opened again below.
void PrintTo(const RegenerationProgressEntity& event, std::ostream* out) {
    *out << event.toString();
}
}  // namespace quorvel

namespace quorvel::test {
namespace {

// (1, total), (2, total) ... (total, total), without failures.
std::vector<RegenerationProgressEntity> countingUpTo(std::int64_t total) {
    // For example, countingUpTo(2) gives (1, 2) and (2, 2). For 0 it gives no event, whereas a run
    // without photos delivers one event (0, 0).
    std::vector<RegenerationProgressEntity> events;
    for (std::int64_t processed = 1; processed <= total; ++processed) {
        events.push_back(RegenerationProgressEntity::of(processed, total));
    }
    return events;
}

class RegenerationServiceTest : public ::testing::Test {
  protected:
    // {source}/user_u/{name} patient_{id}/medias/{photo}
    fs::path addPhoto(const std::string& patient, const std::string& photo, std::string content = "") {
        // addPhoto("Anne", "a.jpg") makes user_u/Anne patient_Anne-id/medias/a.jpg. The id at the
        // end of the folder name is what the rename test below relies on.
        const fs::path path =
            source / "user_u" / (patient + " patient_" + patient + "-id") / "medias" / photo;
        // The default content names the photo, "photo a.jpg" for a.jpg, so an output shows which
        // photo it was made from. An empty content cannot be asked for, as it selects this
        // default.
        writeFile(path, content.empty() ? "photo " + photo : content);
        return path;
    }

    std::unique_ptr<RegenerationService> makeService(std::size_t photosInFlight = 2,
                                                     IImageProcessingRepository* processing = nullptr) {
        // Without a processing argument the fixture's fake is used. One that is passed in stays
        // the caller's and must outlive the service.
        return std::make_unique<RegenerationService>(sourceFolder, processing ? *processing : imageProcessing,
                                                     log, locks, pool, photosInFlight);
    }

    TempDir root;
    fs::path source = root / "source";
    FakeSourceFolderRepository sourceFolder{source.string()};
    FakeImageProcessingRepository imageProcessing;
    FakeLogRepository log;
    PatientLocks locks;
    WorkPool pool{3};
};

TEST_F(RegenerationServiceTest, CountsThenRunsAllOrOnlyTheMissingPhotos) {
    for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"}) {
        addPhoto("Anne", photo);
    }
    for (const char* photo : {"d.jpg", "e.jpg"}) {
        addPhoto("Bruno", photo);
    }
    const auto service = makeService();
    // Every thumbnail but e's is there.
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        // The loop writes thumbnails into the tree it is walking. Even if the walk meets them,
        // their folder is not named medias, so they get no thumbnails of their own.
        if (entry.path().parent_path().filename() == "medias" && entry.path().filename() != "e.jpg") {
            writeFile(imageProcessing.getThumbnailPathFromMediaPath(entry.path().string()), "old");
        }
    }
    // Five photos in total, one without a thumbnail.
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::thumbnail), (RegenerationStats{5, 1}));

    Recorder missing(service->regenerateAllImages(true, RegenerationType::thumbnail));
    ASSERT_TRUE(missing.waitForEnd());
    // The total is that of the photos to do, not of those present: one event, (1, 1).
    EXPECT_EQ(missing.events(), countingUpTo(1));
    EXPECT_TRUE(missing.errors().empty());
    EXPECT_TRUE(log.contains(
        "RegenerationService: Starting type=RegenerationType.thumbnail missingOnly=true total=1"));

    // Photos run two at a time, and the events still count up one by one, each once.
    Recorder all(service->regenerateAllImages(false, RegenerationType::thumbnail));
    ASSERT_TRUE(all.waitForEnd());
    EXPECT_EQ(all.events(), countingUpTo(5));
    // One of five photos is 20 percent.
    EXPECT_EQ(all.events()[0].percentage, 20.0);
    EXPECT_EQ(all.ends(), 1);
    // One photo from the first run and five from the second.
    EXPECT_EQ(imageProcessing.calls().size(), 6U);
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::thumbnail), (RegenerationStats{5, 0}));
}

TEST_F(RegenerationServiceTest, TakesTheJpegFilesDirectlyInMediasFoldersAtAnyDepth) {
    struct Case {
        fs::path path;
        bool isPhoto;
    };
    const fs::path patient = source / "user_u" / "Anne patient_1";
    // The extension may be written in either case, but the parent folder must be called exactly
    // medias. So a file named just "jpg", a file in medias/sub and one in Medias all stay out,
    // while medias may lie anywhere below the source.
    const std::vector<Case> cases = {
        {patient / "medias" / "photo.jpg", true},
        {patient / "medias" / "photo.JPEG", true},
        {patient / "medias" / "IMG_1.Jpg", true},
        {source / "archive" / "2019" / "medias" / "old.jpeg", true},
        {patient / "medias" / "photo.png", false},
        {patient / "medias" / "photo.jpg.bak", false},
        {patient / "medias" / "jpg", false},
        {patient / "medias" / "sub" / "deeper.jpg", false},
        {patient / "edited" / "photo.jpg", false},
        {patient / "thumb" / "photo_thumb.jpg", false},
        {patient / "Medias" / "upper.jpg", false},
    };
    // Sets, because the order in which a directory is listed is not fixed.
    std::set<std::string> expected;
    for (const Case& c : cases) {
        writeFile(c.path, "x");
        if (c.isPhoto) {
            expected.insert(c.path.string());
        }
    }
    fs::create_directories(patient / "medias" / "folder.jpg");  // a folder is not a photo
    const auto service = makeService();
    // The statistics and the run must pick the same files, so both are compared with the same
    // list.
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::both).total,
              static_cast<std::int64_t>(expected.size()));

    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(run.waitForEnd());
    std::set<std::string> generated;
    for (const auto& call : imageProcessing.calls()) {
        // The run passes the path without bytes and leaves reading the photo to the repository.
        EXPECT_FALSE(call.bytes.has_value());
        EXPECT_EQ(call.type, RegenerationType::both);
        generated.insert(call.mediaPath);
    }
    EXPECT_EQ(generated, expected);
}

TEST_F(RegenerationServiceTest, RebuildsFromTheOriginalNotTheEditedVersion) {
    const fs::path photo = addPhoto("Anne", "a.jpg", "original");
    // The edited version has the same file name in a sibling folder. The different contents show
    // in the outputs which of the two was used.
    writeFile(photo.parent_path().parent_path() / "edited" / "a.jpg", "edited");
    writeFile(imageProcessing.getThumbnailPathFromMediaPath(photo.string()), "thumbnail of edited");
    writeFile(imageProcessing.getPreviewPathFromMediaPath(photo.string()), "preview of edited");
    const auto service = makeService();
    // Outputs made from the edited version count as present, so a run for missing photos alone
    // would leave them. The run below therefore asks for everything.
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::both), (RegenerationStats{1, 0}));

    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(run.waitForEnd());
    // The fake's thumbnail carries the content of the file it was made from.
    EXPECT_EQ(readFile(imageProcessing.getThumbnailPathFromMediaPath(photo.string())),
              "thumbnail of original");
    EXPECT_EQ(readFile(imageProcessing.getPreviewPathFromMediaPath(photo.string())), "preview of original");
}

TEST_F(RegenerationServiceTest, CountsAPhotoAsMissingByTheOutputsOfTheType) {
    const fs::path photo = addPhoto("Anne", "a.jpg");
    writeFile(imageProcessing.getThumbnailPathFromMediaPath(photo.string()), "t");
    const auto service = makeService();
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::thumbnail), (RegenerationStats{1, 0}));
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::preview), (RegenerationStats{1, 1}));
    // With one of its two outputs missing, the photo counts once under both: the figure is of
    // photos, not of files to write.
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::both), (RegenerationStats{1, 1}));
}

TEST_F(RegenerationServiceTest, WithoutSourceFolderOrPhotosTheStreamSaysSoAndEnds) {
    struct Case {
        const char* name;
        std::optional<std::string> sourceFolder;
        std::vector<std::string> errors;
        std::vector<RegenerationProgressEntity> events;
    };
    // A folder that is there but holds no photo is not an error: it gives one event (0, 0),
    // whereas the two other cases give an error and no event.
    fs::create_directories(root / "empty" / "user_u" / "Anne patient_1" / "medias");
    const std::vector<Case> cases = {
        {"no source folder", std::nullopt, {"Bad state: Source folder not configured"}, {}},
        {"missing folder", (root / "gone").string(), {"Bad state: Source folder does not exist"}, {}},
        {"no photo", (root / "empty").string(), {}, {RegenerationProgressEntity::of(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSourceFolderRepository folder(c.sourceFolder);
        RegenerationService service(folder, imageProcessing, log, locks, pool, 2);
        // The statistics answer zero where the run reports an error.
        EXPECT_EQ(service.getRegenerationStats(RegenerationType::both), (RegenerationStats{0, 0}));
        Recorder run(service.regenerateAllImages(false, RegenerationType::both));
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.errors(), c.errors);
        EXPECT_EQ(run.events(), c.events);
        // The event (0, 0) must give 0 percent, not the result of a division by zero.
        EXPECT_EQ(run.events().empty() ? 0.0 : run.events()[0].percentage, 0.0);
    }
    // None of the three cases gets as far as the start message, not even the folder without
    // photos.
    EXPECT_FALSE(log.contains("RegenerationService: Starting"));
    EXPECT_TRUE(imageProcessing.calls().empty());
}

TEST_F(RegenerationServiceTest, AFailedPhotoIsLoggedAndStillCounts) {
    addPhoto("Anne", "a.jpg");
    const std::string broken = addPhoto("Anne", "broken.jpg").string();
    const std::string unreadable = addPhoto("Anne", "unreadable.jpg").string();
    addPhoto("Anne", "c.jpg");
    FakeImageProcessingRepository processing;
    // Fails for one photo by an exception; the other failure, below, is silent.
    processing.beforeGenerating = [&](const std::string& path) {
        if (path == broken) {
            throw std::runtime_error("disk full");
        }
    };
    // A photo that no resizer reads completes without error and without output.
    class SilentFailure final : public IImageProcessingRepository {
      public:
        // The names and paths come from the wrapped fake, so the service looks for outputs exactly
        // where that fake writes them.
        explicit SilentFailure(FakeImageProcessingRepository& inner, std::string silent)
            : _inner(inner), _silent(std::move(silent)) {}
        std::string getThumbnailFileName(const std::string& name) const override {
            return _inner.getThumbnailFileName(name);
        }
        std::string getPreviewFileName(const std::string& name) const override {
            return _inner.getPreviewFileName(name);
        }
        std::string getThumbnailPathFromMediaPath(const std::string& path) const override {
            return _inner.getThumbnailPathFromMediaPath(path);
        }
        std::string getPreviewPathFromMediaPath(const std::string& path) const override {
            return _inner.getPreviewPathFromMediaPath(path);
        }
        void generateThumbnailAndPreview(std::optional<std::string_view> bytes, const std::string& path,
                                         RegenerationType type) override {
            // Returns normally for the silent photo, so the service can notice the failure only by
            // the absent output.
            if (path != _silent) {
                _inner.generateThumbnailAndPreview(bytes, path, type);
            }
        }

      private:
        FakeImageProcessingRepository& _inner;
        std::string _silent;
    } silent(processing, unreadable);
    const auto service = makeService(2, &silent);

    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(run.waitForEnd());
    const auto events = run.events();
    ASSERT_EQ(events.size(), 4U);
    // When the failures come up depends on the scan order and on timing, so failed is checked on
    // the last event alone, while processed must rise by one each time.
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].processed, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(events[i].total, 4);
    }
    // The photo that threw and the one that left no output.
    EXPECT_EQ(events.back().failed, 2);
    EXPECT_TRUE(run.errors().empty());
    const auto entries = log.entries();
    for (const std::string& path : {broken, unreadable}) {
        // Both failures need an error text, although nothing was thrown for the unreadable photo.
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.message == "[DEBUG] RegenerationService: Error regenerating " + path &&
                   !entry.errorText.empty();
        })) << path;
    }
}

TEST_F(RegenerationServiceTest, APhotoDeletedSinceTheScanIsSkippedNotFailed) {
    const fs::path a = addPhoto("Anne", "a.jpg");
    const fs::path b = addPhoto("Anne", "b.jpg");
    // A device deletes the other photo while the run makes the first one's outputs.
    imageProcessing.beforeGenerating = [&](const std::string& path) {
        // Runs while the first photo is being generated, so the other one is already in the scan's
        // list but not yet started.
        fs::remove(path == a.string() ? b : a);
    };
    // One photo at a time; with two, both could be under way before either was deleted.
    const auto service = makeService(1);
    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(run.waitForEnd());
    // The deleted photo still moves the count to 2 of 2, and neither event reports a failure.
    EXPECT_EQ(run.events(), countingUpTo(2));
    ASSERT_EQ(imageProcessing.calls().size(), 1U);
    // Which photo came first depends on the scan, so the deleted one is worked out from the
    // recorded call.
    const fs::path deleted = imageProcessing.calls()[0].mediaPath == a.string() ? b : a;
    // Making an output here would bring back files for a photo that a device has just deleted.
    EXPECT_FALSE(fs::exists(imageProcessing.getThumbnailPathFromMediaPath(deleted.string())));
}

TEST_F(RegenerationServiceTest, CancelFinishesThePhotosInFlightAndStartsNoOther) {
    std::vector<fs::path> photos;
    for (int i = 0; i < 10; ++i) {
        photos.push_back(addPhoto("Anne", "p" + std::to_string(i) + ".jpg"));
    }
    CountingGate gate(3);  // the third and fourth photos are held up while in flight
    imageProcessing.beforeGenerating = [&](const std::string&) {
        gate.enter();
    };
    const auto service = makeService(2);

    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    // Two waiting means that photos 1 and 2 are done and 3 and 4 are in flight.
    ASSERT_TRUE(gate.waitForWaiting(2));
    std::atomic<bool> cancelled{false};
    // cancel() blocks until the gate opens, so it needs a thread of its own.
    std::thread canceller([&] {
        service->cancel();
        cancelled = true;
    });
    // The stream ends at once; cancel() returns only once the photos in flight are written.
    ASSERT_TRUE(run.waitForEnd());
    // Gives a cancel() that returns too early the time to set the flag.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cancelled);
    gate.open();
    canceller.join();

    // Photos 3 and 4 are finished after the stream has ended, so they are written but have no
    // event.
    EXPECT_EQ(run.events(),
              (std::vector{RegenerationProgressEntity::of(1, 10), RegenerationProgressEntity::of(2, 10)}));
    EXPECT_TRUE(run.errors().empty());
    const auto calls = imageProcessing.calls();
    ASSERT_EQ(calls.size(), 4U);
    for (const auto& call : calls) {
        EXPECT_TRUE(fs::exists(imageProcessing.getPreviewPathFromMediaPath(call.mediaPath)))
            << call.mediaPath;
    }
    // Time for a fifth photo to show up, should one be started after the cancel.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(imageProcessing.calls().size(), 4U);
    // The count after a cancelled run is complete.
    EXPECT_EQ(service->getRegenerationStats(RegenerationType::both), (RegenerationStats{10, 6}));
}

TEST_F(RegenerationServiceTest, ANewRunNeverSharesTheStreamOrFlagOfAnEarlierOne) {
    for (int i = 0; i < 4; ++i) {
        addPhoto("Anne", "p" + std::to_string(i) + ".jpg");
    }
    // Holds from the first photo on, so the first run cannot get as far as an event.
    CountingGate gate(1);
    imageProcessing.beforeGenerating = [&](const std::string&) {
        gate.enter();
    };
    const auto service = makeService(1);
    Recorder first(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(gate.waitForWaiting(1));
    // A new run ends the earlier one at once, while its first photo is still held up.
    Recorder second(service->regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(first.waitForEnd());
    gate.open();
    ASSERT_TRUE(second.waitForEnd());
    // The held photo is finished once the gate opens, but it belongs to a run that has ended, so
    // neither stream counts it.
    EXPECT_TRUE(first.events().empty());
    EXPECT_EQ(second.events(), countingUpTo(4));
    EXPECT_EQ(second.ends(), 1);
}

TEST_F(RegenerationServiceTest, ACancelReachesOnlyItsOwnRun) {
    for (int i = 0; i < 3; ++i) {
        addPhoto("Anne", "p" + std::to_string(i) + ".jpg");
    }
    // The first run's three photos are entries 1 to 3.
    CountingGate gate(4);  // the second run's first photo is held up
    imageProcessing.beforeGenerating = [&](const std::string&) {
        gate.enter();
    };
    const auto service = makeService(1);
    const auto first = service->regenerateAllImages(false, RegenerationType::both);
    Recorder firstRun(first);
    ASSERT_TRUE(firstRun.waitForEnd());
    const auto second = service->regenerateAllImages(false, RegenerationType::both);
    Recorder secondRun(second);
    ASSERT_TRUE(gate.waitForWaiting(1));
    // The user cancelled the first run as it ended; the cancel comes once the second has started, and
    // returns at once: it waits for no photo of the second.
    auto cancelled = std::async(std::launch::async, [&] { service->cancelRun(*first); });
    EXPECT_EQ(cancelled.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(second->isClosed());
    // Opened before get(), which would otherwise wait forever if the cancel was stuck on the held
    // photo.
    gate.open();
    cancelled.get();
    ASSERT_TRUE(secondRun.waitForEnd());
    EXPECT_EQ(secondRun.events(), countingUpTo(3));

    CountingGate third(1);
    // The hook is replaced once the second run's three photos have passed it, so no photo is in
    // the old one.
    imageProcessing.beforeGenerating = [&](const std::string&) {
        third.enter();
    };
    const auto current = service->regenerateAllImages(false, RegenerationType::both);
    Recorder currentRun(current);
    ASSERT_TRUE(third.waitForWaiting(1));
    std::thread canceller([&] { service->cancelRun(*current); });
    ASSERT_TRUE(currentRun.waitForEnd());  // the current run's own cancel ends it at once
    third.open();
    canceller.join();
    EXPECT_TRUE(currentRun.events().empty());
    // Three photos, three more, and the one that was held here: 3 + 3 + 1.
    EXPECT_EQ(imageProcessing.calls().size(), 7U);  // its photo in flight was finished, no other started
}

TEST_F(RegenerationServiceTest, RequestsGoAheadOfTheRunsNextPhoto) {
    for (int i = 0; i < 6; ++i) {
        addPhoto("Anne", "p" + std::to_string(i) + ".jpg");
    }
    WorkPool threeThreads(3);  // two threads for the run (the pool leaves one to requests)
    std::mutex mutex;
    std::vector<std::string> order;
    CountingGate gate(1);  // both threads of the run busy with a photo
    imageProcessing.beforeGenerating = [&](const std::string& path) {
        {
            // The lock ends before the gate is entered. A thread held in the gate with the mutex
            // would keep the others from noting their turn.
            std::lock_guard lock(mutex);
            order.push_back(fs::path(path).filename().string());
        }
        gate.enter();
    };
    RegenerationService service(sourceFolder, imageProcessing, log, locks, threeThreads, 2);
    Recorder run(service.regenerateAllImages(false, RegenerationType::both));
    ASSERT_TRUE(gate.waitForWaiting(2));
    // The third thread busy too, so that the requests wait in the queue beside the run's next photos.
    CountingGate thirdThread(1);
    threeThreads.post([&] { thirdThread.enter(); });
    ASSERT_TRUE(thirdThread.waitForWaiting(1));
    // Each request holds its thread once it has said it started: a thread that took a request cannot
    // start a photo meanwhile, so the order below is the order in which work was taken from the queue.
    CountingGate requests(1);
    for (int i = 0; i < 3; ++i) {
        threeThreads.post([&, i] {
            {
                std::lock_guard lock(mutex);
                order.push_back("request " + std::to_string(i));
            }
            requests.enter();
        });
    }
    gate.open();  // the run's two threads end their photos and take the next work
    // Exactly two can start here, on the run's two threads, as the third thread is still held.
    ASSERT_TRUE(requests.waitForWaiting(2));
    thirdThread.open();
    // The third request starts on the thread just released, since the other two are held by their
    // requests.
    ASSERT_TRUE(requests.waitForWaiting(3));
    {
        std::lock_guard lock(mutex);
        // Two photos and three requests; a run that went ahead of the requests would have put a
        // photo among the last three.
        ASSERT_EQ(order.size(), 5U);
        // The two photos in flight, then the requests, before any other photo of the run.
        for (std::size_t i = 2; i < 5; ++i) {
            EXPECT_TRUE(order[i].starts_with("request")) << order[i];
        }
    }
    requests.open();
    ASSERT_TRUE(run.waitForEnd());
    std::lock_guard lock(mutex);
    // Six photos and three requests: the run resumed and finished after giving way.
    EXPECT_EQ(order.size(), 9U);
}

TEST_F(RegenerationServiceTest, WritesUnderThePatientsLockAndFollowsARenamedFolder) {
    const fs::path photo = addPhoto("Anne", "a.jpg");
    const fs::path userFolder = source / "user_u";
    const fs::path renamed = userFolder / "Anne Martin patient_Anne-id";
    std::optional<PatientLocks::Guard> renaming;
    // In an optional, so that the lock can be given back in the middle of the test with reset().
    renaming.emplace(locks.forRenaming(userFolder, "Anne-id"));
    const auto service = makeService();
    Recorder run(service->regenerateAllImages(false, RegenerationType::both));
    // Time for the run to scan and to reach the patient's lock; without the wait, an empty call
    // list would prove little.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(imageProcessing.calls().empty());  // waits for the rename
    // Renamed while the lock is still held, so the path the run found in its scan is out of date
    // by the time it may write.
    fs::rename(photo.parent_path().parent_path(), renamed);
    renaming.reset();

    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.events(), countingUpTo(1));
    // The output lies in the new folder. Both folder names end in patient_Anne-id, and the id is
    // what stays the same across the rename.
    EXPECT_EQ(readFile(renamed / "thumb" / "a_thumb.jpg"), "thumbnail of photo a.jpg");
    // Writing to the old path would have created the former folder again, leaving the patient with
    // two.
    EXPECT_FALSE(fs::exists(photo.parent_path().parent_path()));  // never made again
}

// The real thumbnails and previews of a parallel run are those of a run of one photo at a time.
TEST_F(RegenerationServiceTest, AParallelRunWritesWhatASequentialRunWrites) {
    // Large, tall and small pictures, a file that is no JPEG, and the sample files from the exif
    // folder, so that scaling, rotation and failure all occur in both runs.
    std::vector<std::pair<std::string, std::string>> sources = {
        {"quadrants_4000.jpg", encodeJpeg(quadrantPicture(4000, 3000))},
        {"quadrants_tall.jpg", encodeJpeg(quadrantPicture(600, 2100))},
        {"small.jpg", encodeJpeg(quadrantPicture(300, 200))},
        {"not_a_jpeg.jpg", "definitely not a JPEG"},
    };
    for (const auto& entry : fs::directory_iterator(testDataDir() / "exif")) {
        if (entry.path().extension() == ".jpg") {
            sources.emplace_back(entry.path().filename().string(), readFile(entry.path()));
        }
    }
    // Answers false to each request, so the portable resizer does the work and the files compared
    // are real ones.
    FakeImageResizer noPlugin(false);
    PortableImageResizerRepository portable;
    ImageResizingService resizing(noPlugin, portable);
    ImageProcessingRepositoryImpl processing(log, resizing);

    // Each run gets its own copy of the sources, as outputs are written beside them. An ASSERT in
    // here leaves the lambda alone, and the test goes on after it.
    auto runWith = [&](const fs::path& folder, std::size_t photosInFlight) {
        for (const auto& [name, bytes] : sources) {
            writeFile(folder / "user_u" / "Anne patient_1" / "medias" / name, bytes);
        }
        FakeSourceFolderRepository at(folder.string());
        RegenerationService service(at, processing, log, locks, pool, photosInFlight);
        Recorder run(service.regenerateAllImages(false, RegenerationType::both));
        EXPECT_TRUE(run.waitForEnd(60s));
        const auto events = run.events();
        ASSERT_EQ(events.size(), sources.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].processed, static_cast<std::int64_t>(i + 1));
        }
        // Checked on the last event, because in a parallel run the failing photo may finish at any
        // position.
        EXPECT_EQ(events.back().failed, 1);  // the one that is not a JPEG
    };
    runWith(root / "sequential", 1);
    runWith(root / "parallel", 3);

    std::size_t outputs = 0;
    for (const char* folder : {"thumb", "preview"}) {
        for (const auto& entry :
             fs::directory_iterator(root / "sequential" / "user_u" / "Anne patient_1" / folder)) {
            // The file with the same name in the other run's folder.
            const fs::path twin =
                root / "parallel" / "user_u" / "Anne patient_1" / folder / entry.path().filename();
            ASSERT_TRUE(fs::exists(twin)) << twin;
            // Compared inside EXPECT_TRUE, so that a difference prints the path and not the bytes
            // of two pictures.
            EXPECT_TRUE(readFile(entry.path()) == readFile(twin)) << twin;
            ++outputs;
        }
    }
    // A thumbnail and a preview for each readable source: the four listed above would alone give 2
    // * 3 = 6. The count also keeps the loop from passing with nothing compared.
    EXPECT_EQ(outputs, 2 * (sources.size() - 1));  // all but the one that is not a JPEG
}

}  // namespace
}  // namespace quorvel::test
