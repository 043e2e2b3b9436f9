#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The folder, chosen by the practice, under which every user, patient and photo is kept.
// Read afresh at every store call, so a change applies to the next request. Thread-safe.
class ISourceFolderRepository {
  public:
    virtual ~ISourceFolderRepository() = default;
    // The stored path, unchanged (not validated or normalised), or none.
    [[nodiscard]] virtual std::optional<std::string> getSourceFolderPath() const = 0;
    virtual void setSourceFolderPath(const std::string& path) = 0;
    // Forgets the setting; no file or folder is touched.
    virtual void clearSourceFolderPath() = 0;
};

}  // namespace quorvel
