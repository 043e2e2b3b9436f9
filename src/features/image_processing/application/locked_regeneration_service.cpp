#include "src/features/image_processing/application/locked_regeneration_service.hpp"

#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

class LockedRegenerationService::RunLease {
  public:
    explicit RunLease(SourceFolderLockService::Lease lease) : _lease(std::move(lease)) {}

    void releaseUnlessCancelling() {
        std::lock_guard lock(_mutex);
        if (!_cancelling) {
            _lease.release();
        }
    }
    void beginCancel() {
        std::lock_guard lock(_mutex);
        _cancelling = true;
    }
    void release() {
        std::lock_guard lock(_mutex);
        _lease.release();
    }

  private:
    std::mutex _mutex;
    bool _cancelling{false};
    SourceFolderLockService::Lease _lease;
};

LockedRegenerationService::~LockedRegenerationService() {
    cancel();
}

std::shared_ptr<RegenerationProgressStream> LockedRegenerationService::regenerateAllImages(
    bool missingOnly, RegenerationType type) {
    SourceFolderLockService::Lease lease;
    try {
        lease = _folderLock.acquire();
    } catch (const SourceFolderLockError&) {
        auto refused = makeRegenerationProgressStream();
        refused->addError(std::current_exception());
        return refused;
    } catch (const InvalidStateError&) {
        // No folder to lock: the run tells the user so, and writes nothing.
    }
    auto run = std::make_shared<RunLease>(std::move(lease));
    auto stream = _inner->regenerateAllImages(missingOnly, type);
    auto endOfRun = stream->subscribe(inlineExecutor(),
                                      {{},
                                       {},
                                       [run] {
                                           run->releaseUnlessCancelling();
                                       }},
                                      RegenerationProgressStream::Start::changesOnly);
    std::lock_guard lock(_mutex);
    _current = std::move(run);
    _currentStream = stream.get();
    _endOfCurrent = std::move(endOfRun);  // the previous run's lease (its stream has ended) goes with it
    return stream;
}

void LockedRegenerationService::cancel() {
    std::shared_ptr<RunLease> run;
    {
        std::lock_guard lock(_mutex);
        run = _current;
    }
    if (run) {
        run->beginCancel();
    }
    _inner->cancel();  // returns once the photos in flight are finished
    if (run) {
        run->release();
    }
}

void LockedRegenerationService::cancelRun(const RegenerationProgressStream& stream) {
    // The lease goes once the photos in flight are finished, and only that run's: a newer run keeps its own.
    std::shared_ptr<RunLease> run;
    {
        std::lock_guard lock(_mutex);
        if (_currentStream == &stream) {
            run = _current;
        }
    }
    if (run) {
        run->beginCancel();
    }
    _inner->cancelRun(stream);
    if (run) {
        run->release();
    }
}

}  // namespace quorvel
