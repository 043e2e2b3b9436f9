/*
 * Makes the thumbnails and previews of a photo library again, as runs on a work pool that report
 * progress through a stream. A run scans the folder in one task, then keeps a bounded number of
 * photo tasks going: each finished photo starts the next, and the last one closes the stream. At
 * most one run is current; a new one stops the one before. The service's mutex guards which run is
 * current, while each run has its own mutex for its counters. Photo tasks use the service itself,
 * so it must outlive them.
 */
#include "src/features/image_processing/application/regeneration_service.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/patient_folder_utils.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/photo_library/photo_library_scanner.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] RegenerationService: ";

// With the error_code overload, a path that cannot be examined counts as absent instead of
// throwing.
bool isPresent(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

}  // namespace

// One run: its own tasks on the work pool (whose stop is the run's stop flag), stream and photos.
struct RegenerationService::Run {
    Run(bool missingOnly, RegenerationType type) : missingOnly(missingOnly), type(type) {}

    const bool missingOnly;
    const RegenerationType type;
    TaskGroup tasks;
    const std::shared_ptr<RegenerationProgressStream> stream = makeRegenerationProgressStream();

    std::mutex mutex;
    std::vector<std::string> photos;  // set by the scan, before any photo task exists
    std::size_t next{0};              // the next photo to start
    std::size_t photosRunning{0};
    std::int64_t processed{0};
    // Failed photos are part of processed too: 10 photos with 2 failures end at processed 10,
    // failed 2.
    std::int64_t failed{0};
};

// At least one photo is let in flight: with 0, _startNextPhotos would start nothing and the stream
// of a run that has photos would not end by itself.
RegenerationService::RegenerationService(ISourceFolderRepository& sourceFolderRepository,
                                         IImageProcessingRepository& imageProcessingRepository,
                                         ILogRepository& logRepository, PatientLocks& patientLocks,
                                         WorkPool& workPool, std::size_t photosInFlight)
    : _sourceFolderRepository(sourceFolderRepository)
    , _imageProcessing(imageProcessingRepository)
    , _log(logRepository)
    , _patientLocks(patientLocks)
    , _workPool(workPool)
    , _photosInFlight(std::max<std::size_t>(1, photosInFlight)) {}

RegenerationService::~RegenerationService() {
    cancel();
    // Earlier runs replaced by a newer one were stopped without waiting: their photos in flight use this
    // service too.
    for (const auto& earlier : _replacedRuns) {
        if (const auto run = earlier.lock()) {
            run->tasks.waitUntilNoneRuns();
        }
    }
}

std::size_t RegenerationService::defaultPhotosInFlight() {
    // hardware_concurrency() may return 0 when the number of threads is unknown.
    return std::max(1U, std::thread::hardware_concurrency());
}

std::shared_ptr<RegenerationProgressStream> RegenerationService::regenerateAllImages(bool missingOnly,
                                                                                     RegenerationType type) {
    auto run = std::make_shared<Run>(missingOnly, type);
    std::shared_ptr<Run> previous;
    {
        std::lock_guard lock(_mutex);
        previous = std::exchange(_current, run);
        if (previous) {
            // Runs already freed are dropped here, so the list does not grow with each new run.
            // The weak pointers keep no run alive; they only let the destructor find those whose
            // tasks still hold them.
            std::erase_if(_replacedRuns, [](const std::weak_ptr<Run>& earlier) { return earlier.expired(); });
            _replacedRuns.push_back(previous);
        }
    }
    if (previous) {
        // An earlier run that nobody watches any more (its card is gone): it starts no further photo.
        previous->tasks.stop();
        previous->stream->close();
    }
    _post(run, &RegenerationService::_regenerateAllImagesAsync);
    return run->stream;
}

void RegenerationService::cancel() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(_mutex);
        // Taken out under the lock but waited for outside it, so that other calls on the service
        // are not held up while photos finish.
        run = std::exchange(_current, nullptr);
    }
    if (run) {
        _stop(*run);
    }
}

void RegenerationService::cancelRun(const RegenerationProgressStream& stream) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(_mutex);
        if (!_current || _current->stream.get() != &stream) {
            return;  // ended and replaced by a newer run, which goes on
        }
        run = std::exchange(_current, nullptr);
    }
    _stop(*run);
}

// The order matters. Stopping first keeps new photos from starting; closing next lets watchers see
// the end without waiting for the photos in flight, which add no event once they see the stop.
// After the wait, no task of this run is still using the service.
void RegenerationService::_stop(Run& run) {
    run.tasks.stop();
    run.stream->close();
    run.tasks.waitUntilNoneRuns();
}

// The task shares ownership of the run, so a replaced run lives until its last task is gone. The
// service is held by plain pointer, which is why the destructor waits.
void RegenerationService::_post(const std::shared_ptr<Run>& run, Step step, std::size_t index) {
    // Once the run is stopped, the pool drops its tasks that have not started.
    _workPool.post(
        run->tasks, [this, run, step, index] { (this->*step)(run, index); }, WorkPool::Lane::background);
}

// First task of a run: it finds the folder, lists the photos, narrows them to those lacking
// outputs when missingOnly is set, and starts the first photos. It returns without waiting for
// them. Exceptions are logged and passed on to the stream.
void RegenerationService::_regenerateAllImagesAsync(const std::shared_ptr<Run>& runPointer,
                                                    std::size_t /*unused*/) {
    Run& run = *runPointer;
    try {
        const auto setting = _sourceFolderRepository.getSourceFolderPath();
        if (!setting) {
            run.stream->addError(std::make_exception_ptr(InvalidStateError("Source folder not configured")));
            return;
        }
        const fs::path sourceFolder = storagePath(pathFromUtf8(*setting));
        if (!isPresent(sourceFolder)) {
            run.stream->addError(std::make_exception_ptr(InvalidStateError("Source folder does not exist")));
            return;
        }
        std::vector<std::string> photos = _scanAllImageFiles(sourceFolder, run.tasks.stopToken());
        if (run.missingOnly) {
            photos = _filterMissingTargets(std::move(photos), run.type);
        }
        // The scan can take long and a stop may have cut it short, so its list may be incomplete
        // and must not be counted as the total.
        if (run.tasks.isStopped()) {
            return;  // cancel() has ended the stream
        }
        const auto total = static_cast<std::int64_t>(photos.size());
        // Without photos no photo task would ever close the stream, so a single 0 of 0 event is
        // sent and the stream is closed here.
        if (total == 0) {
            run.stream->add(RegenerationProgressEntity::of(0, 0));
            run.stream->close();
            return;
        }
        _log.logInfo("RegenerationService: Starting type=" + toString(run.type) + " missingOnly=" +
                     (run.missingOnly ? "true" : "false") + " total=" + std::to_string(total));
        {
            std::lock_guard lock(run.mutex);
            run.photos = std::move(photos);
        }
        _startNextPhotos(runPointer);
    } catch (...) {
        _log.logException(std::string(logPrefix) + "Error in regenerateAllImages", std::current_exception());
        run.stream->addError(std::current_exception());
    }
}

// Fills the free places. With 10 photos and 4 in flight, the first call takes indexes 0 to 3; when
// one of them ends, photosRunning drops to 3 and the next call takes index 4. Index and place are
// reserved together under the lock, so two photos ending at once cannot start the same one.
// Posting happens after the lock is released.
void RegenerationService::_startNextPhotos(const std::shared_ptr<Run>& run) {
    std::vector<std::size_t> starting;
    {
        std::lock_guard lock(run->mutex);
        while (!run->tasks.isStopped() && run->photosRunning < _photosInFlight &&
               run->next < run->photos.size()) {
            starting.push_back(run->next++);
            ++run->photosRunning;
        }
    }
    for (const std::size_t index : starting) {
        _post(run, &RegenerationService::_regeneratePhoto, index);
    }
}

// Handles one photo and then passes its place on. A failure is logged and counted but does not end
// the run, so the other photos still get their turn.
void RegenerationService::_regeneratePhoto(const std::shared_ptr<Run>& runPointer, std::size_t index) {
    Run& run = *runPointer;
    const std::string& photoPath = run.photos[index];  // the list no longer changes once photos run
    if (!run.tasks.isStopped()) {
        bool failed = false;
        try {
            // Stays in scope until the try block ends, so its guards cover both the generation and
            // the check of the outputs, and are released before the run's mutex is taken.
            const LockedPhoto locked = _lockPhoto(pathFromUtf8(photoPath));
            if (!isPresent(locked.path)) {
                // Deleted since the scan: nothing to make, and nothing failed.
                _log.logInfo(std::string(logPrefix) + "Skipped, deleted since the scan: " + photoPath);
            } else {
                const std::string lockedPath = utf8Of(locked.path);
                _imageProcessing.generateThumbnailAndPreview(std::nullopt, lockedPath, run.type);
                // For type both, one absent file is enough to make the photo fail.
                if (_isMissingForType(lockedPath, run.type)) {
                    // Neither resizer could make it (a photo that cannot be decoded): nothing was raised.
                    throw InvalidStateError("Output not written for " + lockedPath);
                }
            }
        } catch (...) {
            failed = true;
            _log.logException(std::string(logPrefix) + "Error regenerating " + photoPath,
                              std::current_exception());
        }
        std::lock_guard lock(run.mutex);
        // Under the run's lock, so that the events go out in the order they count.
        if (!run.tasks.isStopped()) {
            ++run.processed;
            run.failed += failed ? 1 : 0;
            const auto total = static_cast<std::int64_t>(run.photos.size());
            run.stream->add(RegenerationProgressEntity::of(run.processed, total, run.failed));
            // Counting under the lock means exactly one photo reaches the total: with 3 photos,
            // the one that raises processed from 2 to 3 closes the stream.
            if (run.processed == total) {
                run.stream->close();
            }
        }
    }
    {
        // Given back before asking for more: with one photo in flight, _startNextPhotos would
        // otherwise find no free place and the run would stall.
        std::lock_guard lock(run.mutex);
        --run.photosRunning;
    }
    _startNextPhotos(runPointer);
}

// Takes the patient's guard, then the photo's, and returns them with the path to use, so the
// caller holds the locks as long as it keeps the result. A photo outside the library layout comes
// back unguarded with its path unchanged.
RegenerationService::LockedPhoto RegenerationService::_lockPhoto(const fs::path& photo) {
    LockedPhoto locked{std::nullopt, std::nullopt, photo};
    const auto place = PhotoLibraryLayout::placeOfPhoto(photo);
    if (!place) {
        return locked;
    }
    locked.guard.emplace(_patientLocks.forWriting(place->userFolder, place->patientId));
    // The generation looks for the photo once this is held: one deleted meanwhile gets no outputs.
    locked.photoGuard.emplace(_patientLocks.forPhoto(place->userFolder, place->patientId, place->photoName));
    // Tested only after both guards are held, since an earlier answer could be out of date by
    // then.
    if (isPresent(photo)) {
        return locked;
    }
    // The patient folder may have been given a new name since the scan (a patient renamed by a device, the
    // folder migration): the photo is then in the folder that carries the patient's id now.
    if (const auto patientFolder =
            PatientFolderUtils::findPatientFolder(place->userFolder, place->patientId)) {
        // When no folder is found, the scanned path stays and the caller treats the photo as
        // deleted.
        locked.path = PhotoLibraryLayout::photoPath(*patientFolder, place->photoName);
    }
    return locked;
}

// Counts on the caller's thread, outside any run. No folder set, or one that is absent, gives
// default stats rather than an error; other failures are logged and thrown on, so the caller can
// tell them from an empty library.
RegenerationStats RegenerationService::getRegenerationStats(RegenerationType type) {
    try {
        const auto setting = _sourceFolderRepository.getSourceFolderPath();
        const fs::path sourceFolder = setting ? storagePath(pathFromUtf8(*setting)) : fs::path();
        if (!setting || !isPresent(sourceFolder)) {
            return {};
        }
        const std::vector<std::string> photos = _scanAllImageFiles(sourceFolder);
        return {static_cast<std::int64_t>(photos.size()), _countMissingOutputs(photos, type)};
    } catch (...) {
        _log.logException(std::string(logPrefix) + "Error computing regeneration stats",
                          std::current_exception());
        throw;
    }
}

std::vector<std::string> RegenerationService::_scanAllImageFiles(const fs::path& sourceFolder,
                                                                 std::stop_token stop) const {
    std::vector<std::string> photos;
    for (const fs::path& photo : PhotoLibraryScanner::photos(sourceFolder, std::move(stop))) {
        photos.push_back(utf8Of(photo));
    }
    return photos;
}

// Decides from the presence of the output files alone, not from their age or content. A photo with
// a thumbnail but no preview is complete for thumbnail, and missing for preview and both.
bool RegenerationService::_isMissingForType(const std::string& path, RegenerationType type) const {
    const bool thumbnailMissing =
        !isPresent(pathFromUtf8(_imageProcessing.getThumbnailPathFromMediaPath(path)));
    const bool previewMissing = !isPresent(pathFromUtf8(_imageProcessing.getPreviewPathFromMediaPath(path)));
    switch (type) {
        case RegenerationType::thumbnail:
            return thumbnailMissing;
        case RegenerationType::preview:
            return previewMissing;
        case RegenerationType::both:
            return thumbnailMissing || previewMissing;
    }
    // Reached only by a value outside the enum, which counts as missing.
    return true;
}

std::vector<std::string> RegenerationService::_filterMissingTargets(std::vector<std::string> paths,
                                                                    RegenerationType type) const {
    // The remaining photos keep the order of the scan.
    std::erase_if(paths, [&](const std::string& path) { return !_isMissingForType(path, type); });
    return paths;
}

std::int64_t RegenerationService::_countMissingOutputs(const std::vector<std::string>& paths,
                                                       RegenerationType type) const {
    // Uses the same test as _filterMissingTargets, so the count matches what a missingOnly run
    // would take on if the files stay as they are.
    return std::count_if(paths.begin(), paths.end(),
                         [&](const std::string& path) { return _isMissingForType(path, type); });
}

}  // namespace quorvel
