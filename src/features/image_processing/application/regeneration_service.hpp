#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "src/core/async/work_pool.hpp"
#include "src/core/log/ilog_repository.hpp"
#include "src/core/photo_library/patient_locks.hpp"
#include "src/features/image_processing/domain/repositories/iimage_processing_repository.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// Rebuilds thumbnails and previews of every photo under the source folder, as PhotoLibraryScanner::photos
// finds them: the photo files of every medias folder at any depth; edited versions, thumbnails and previews
// are never sources.
//
// A run scans the tree, then keeps up to `photosInFlight` photos in flight (one per core) on the work
// pool's background lane, so requests of the devices always go ahead of the run's next photo. Each photo
// is written under its patient's lock, shared with uploads (a rename of the patient waits for it), and
// under the photo's own lock (a delete of the photo waits for its outputs; a photo deleted since the scan
// gets none). Progress events count up one by one, in order. A photo that fails is logged and still counts
// as processed.
//
// Every run has its own stop flag and stream: a run that was cancelled, and is still finishing its photos
// in flight, never sends into a newer run's stream nor sees its flag.
class RegenerationService final : public IRegenerationService {
  public:
    RegenerationService(ISourceFolderRepository& sourceFolderRepository,
                        IImageProcessingRepository& imageProcessingRepository, ILogRepository& logRepository,
                        PatientLocks& patientLocks, WorkPool& workPool, std::size_t photosInFlight);
    // Cancels the current run and waits for its photos in flight.
    ~RegenerationService() override;

    RegenerationService(const RegenerationService&) = delete;
    RegenerationService& operator=(const RegenerationService&) = delete;

    std::shared_ptr<RegenerationProgressStream> regenerateAllImages(bool missingOnly,
                                                                    RegenerationType type) override;
    RegenerationStats getRegenerationStats(RegenerationType type) override;
    void cancel() override;
    void cancelRun(const RegenerationProgressStream& run) override;

    // One photo in flight per core of this computer.
    [[nodiscard]] static std::size_t defaultPhotosInFlight();

  private:
    struct Run;

    using Step = void (RegenerationService::*)(const std::shared_ptr<Run>&, std::size_t);

    // Stops the run (its tasks not yet started never start), ends its stream, and waits for its photos in
    // flight.
    static void _stop(Run& run);
    // Runs a step of the run on the work pool's background lane.
    void _post(const std::shared_ptr<Run>& run, Step step, std::size_t index = 0);
    // Looks up the source folder, scans it, then starts the first photos.
    void _regenerateAllImagesAsync(const std::shared_ptr<Run>& run, std::size_t unused);
    // One photo, then its event, then the next photos to keep the run's photos in flight.
    void _regeneratePhoto(const std::shared_ptr<Run>& run, std::size_t index);
    void _startNextPhotos(const std::shared_ptr<Run>& run);

    // The photo paths (PhotoLibraryScanner::photos), in the order the file system lists them; stops early
    // once stop is requested.
    [[nodiscard]] std::vector<std::string> _scanAllImageFiles(const std::filesystem::path& sourceFolder,
                                                              std::stop_token stop = {}) const;
    [[nodiscard]] std::vector<std::string> _filterMissingTargets(std::vector<std::string> paths,
                                                                 RegenerationType type) const;
    [[nodiscard]] bool _isMissingForType(const std::string& path, RegenerationType type) const;
    [[nodiscard]] std::int64_t _countMissingOutputs(const std::vector<std::string>& paths,
                                                    RegenerationType type) const;
    // The photo with its patient's lock held for writing beside it, and the photo's own lock (so that a
    // delete of the photo waits for its outputs and removes them; none when the photo is not in a patient
    // folder), found again under its patient's current folder name when that has changed.
    struct LockedPhoto {
        std::optional<PatientLocks::Guard> guard;
        std::optional<PatientLocks::Guard> photoGuard;
        std::filesystem::path path;
    };
    [[nodiscard]] LockedPhoto _lockPhoto(const std::filesystem::path& photo);

    ISourceFolderRepository& _sourceFolderRepository;
    IImageProcessingRepository& _imageProcessing;
    ILogRepository& _log;
    PatientLocks& _patientLocks;
    WorkPool& _workPool;
    const std::size_t _photosInFlight;

    std::mutex _mutex;
    std::shared_ptr<Run> _current;                  // under _mutex
    std::vector<std::weak_ptr<Run>> _replacedRuns;  // under _mutex: runs that a newer one replaced
};

}  // namespace quorvel
