#pragma once

#include <memory>

#include "src/core/async/observable.hpp"
#include "src/features/image_processing/domain/entities/regeneration_progress_entity.hpp"
#include "src/features/image_processing/domain/entities/regeneration_type.hpp"

namespace quorvel {

// A run's progress: it starts before anybody can subscribe, so its first subscriber (with
// Start::withCurrent) receives every event from the first.
using RegenerationProgressStream = Observable<RegenerationProgressEntity>;

inline std::shared_ptr<RegenerationProgressStream> makeRegenerationProgressStream() {
    return std::make_shared<RegenerationProgressStream>(
        RegenerationProgressStream::Replay::allUntilFirstSubscriber);
}

// Rebuilds thumbnails, previews or both for every photo under the source folder (medias folders at any
// depth), or only for the photos whose output is missing, reporting progress as it goes.
class IRegenerationService {
  public:
    virtual ~IRegenerationService() = default;

    // Starts a run in the background and returns its progress stream at once: one event per photo handled,
    // counting up one by one, then the end; or one error (InvalidStateError "Source folder not configured"
    // or "Source folder does not exist", or the failure of the scan) and the end; or the single event
    // (0, 0, 0.0) and the end when there is nothing to do. A run started while another goes on cancels
    // that one first.
    virtual std::shared_ptr<RegenerationProgressStream> regenerateAllImages(bool missingOnly,
                                                                            RegenerationType type) = 0;

    // Counts the photos and those missing the type's output(s); always the whole tree. (0, 0) without a
    // source folder. Blocks (run it on the work pool); failures are logged and raised.
    virtual RegenerationStats getRegenerationStats(RegenerationType type) = 0;

    // Ends the current run: no further photo starts and no further event is sent; the stream ends at once.
    // Returns once the photos in flight are finished (nothing is left half-written). Blocks.
    virtual void cancel() = 0;

    // Ends the run whose stream this is, as cancel() does, only while it is the current run: a request to
    // cancel that arrives once the run has ended and another has started leaves the newer one alone. Blocks.
    virtual void cancelRun(const RegenerationProgressStream& run) = 0;
};

}  // namespace quorvel
