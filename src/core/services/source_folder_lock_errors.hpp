#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "src/core/services/source_folder_holder.hpp"

namespace quorvel {

// The source folder's lock could not be taken. Its text (what()) is French and meant for the user, as the
// window shows it and the command-line tools print it.
class SourceFolderLockError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Another process serves or maintains the source folder: nothing was done.
class SourceFolderInUseError : public SourceFolderLockError {
  public:
    // holder: none when its lock file does not tell (still being written, or written by something else).
    SourceFolderInUseError(std::optional<SourceFolderHolder> holder, std::string_view localHostName)
        : SourceFolderLockError(
              "Dossier source déjà utilisé par " +
              (holder ? holder->describe(localHostName) : std::string("un autre programme")))
        , _holder(std::move(holder)) {}

    [[nodiscard]] const std::optional<SourceFolderHolder>& holder() const noexcept { return _holder; }

  private:
    std::optional<SourceFolderHolder> _holder;
};

}  // namespace quorvel
