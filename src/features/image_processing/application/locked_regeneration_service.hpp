#pragma once

#include <memory>
#include <mutex>

#include "src/core/async/subscription.hpp"
#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"

namespace quorvel {

// The regeneration, run only while this process holds the source folder's lock: each run takes a lease on
// the folder before it starts and lets it go once it is over (its stream has ended; after a cancel, once
// the photos in flight are finished). A run refused the lease (another process serves or maintains the
// folder) writes nothing: its stream carries the SourceFolderInUseError, then ends. Counting takes no
// lease: it only reads.
class LockedRegenerationService final : public IRegenerationService {
  public:
    LockedRegenerationService(std::unique_ptr<IRegenerationService> regenerationService,
                              SourceFolderLockService& folderLock)
        : _inner(std::move(regenerationService)), _folderLock(folderLock) {}
    ~LockedRegenerationService() override;

    LockedRegenerationService(const LockedRegenerationService&) = delete;
    LockedRegenerationService& operator=(const LockedRegenerationService&) = delete;

    std::shared_ptr<RegenerationProgressStream> regenerateAllImages(bool missingOnly,
                                                                    RegenerationType type) override;
    RegenerationStats getRegenerationStats(RegenerationType type) override {
        return _inner->getRegenerationStats(type);
    }
    void cancel() override;
    void cancelRun(const RegenerationProgressStream& run) override;

  private:
    // A run's lease; its stream's end lets it go, unless a cancel is waiting for the photos in flight.
    class RunLease;

    std::unique_ptr<IRegenerationService> _inner;
    SourceFolderLockService& _folderLock;
    std::mutex _mutex;
    std::shared_ptr<RunLease> _current;
    const RegenerationProgressStream* _currentStream{nullptr};  // the stream of _current's run
    Subscription _endOfCurrent;
};

}  // namespace quorvel
