#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "src/core/platform/process_id.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel::test {

// The name the test's own process gives in its lock records.
inline constexpr const char* testHostName = "poste-test";

// A source folder lock service of the test's process over the real locks, following the setting.
class TestFolderLock {
  public:
    TestFolderLock(ISourceFolderRepository& sourceFolder, ILogRepository& log,
                   SourceFolderRole role = SourceFolderRole::window,
                   SourceFolderLockService::OnFirstLocked onFirstLocked = {})
        : service(
              *fileLocks, SourceFolderHolder{role, currentProcessId(), testHostName},
              [&sourceFolder] { return sourceFolder.getSourceFolderPath(); }, log, std::move(onFirstLocked)) {
    }

    std::unique_ptr<IFileLocks> fileLocks = makeSystemFileLocks();
    SourceFolderLockService service;
};

// Holds the folder's lock as another process would (a second opening of its lock file does, with
// open-file-description locks, and a second handle with Windows' locks), with that process's record in the file; lets it go when destroyed.
class AnotherProcessHolding {
  public:
    AnotherProcessHolding(const std::filesystem::path& folder, const SourceFolderHolder& holder) {
        auto attempt =
            makeSystemFileLocks()->tryLock(folder / SourceFolderLockService::lockFileName, holder.record());
        if (!attempt.held) {
            throw std::logic_error("the folder is held already");
        }
        _held = std::move(attempt.held);
    }

  private:
    std::unique_ptr<IHeldFileLock> _held;
};

}  // namespace quorvel::test
