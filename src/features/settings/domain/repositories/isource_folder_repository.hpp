#pragma once

#include <optional>
#include <string>

#include "src/core/async/observable.hpp"

namespace quorvel {

// The folder, chosen by the practice, under which every user, patient and photo is kept.
// Read afresh at every store call, so a change applies to the next request. Thread-safe.
class ISourceFolderRepository {
  public:
    using Path = std::optional<std::string>;

    virtual ~ISourceFolderRepository() = default;
    // The stored path, unchanged (not validated or normalised), or none.
    [[nodiscard]] virtual Path getSourceFolderPath() const = 0;
    virtual void setSourceFolderPath(const std::string& path) = 0;
    // Forgets the setting; no file or folder is touched.
    virtual void clearSourceFolderPath() = 0;
    // The listener runs on the executor with the stored path each time it is set or cleared through this
    // repository (and first with the current one when start says so).
    [[nodiscard]] virtual Subscription observeSourceFolderPath(
        Executor executor, Observable<Path>::Listener listener,
        Observable<Path>::Start start = Observable<Path>::Start::changesOnly) = 0;
};

}  // namespace quorvel
