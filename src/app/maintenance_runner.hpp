#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/platform/stop_signals.hpp"
#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

namespace quorvel {

// The maintenance tools on the command line, for computers without a screen: the regeneration of
// thumbnails and previews (the counts, then the progress, then a summary line) and the renaming of patient
// folders (its outcome). Over the same services as the settings cards. Each tool holds the source folder's
// lock for its whole run, so it starts only when no other process serves or maintains the folder. Writes
// to `out`; a progress bar redrawn in place when `out` is a terminal, plain progress lines otherwise.
class MaintenanceRunner {
  public:
    // Waits up to the time given for a stop request (SIGINT, SIGTERM); whether one came.
    using StopWait = std::function<bool(std::chrono::milliseconds)>;

    MaintenanceRunner(ISourceFolderRepository& sourceFolderRepository, SourceFolderLockService& folderLock,
                      IRegenerationService& regenerationService,
                      MigratePatientFoldersUseCase& migratePatientFoldersUseCase,
                      ILogRepository& logRepository, std::FILE* out, bool terminal)
        : _sourceFolderRepository(sourceFolderRepository)
        , _folderLock(folderLock)
        , _regenerationService(regenerationService)
        , _migratePatientFoldersUseCase(migratePatientFoldersUseCase)
        , _log(logRepository)
        , _out(out)
        , _terminal(terminal) {}

    // Exit codes: 0 when every photo was processed without failure, 1 when any photo (or the run) failed,
    // 2 without a source folder, 3 when another process holds it, 130 when stopped (the photos in flight
    // are finished first). The stop signals must be blocked (blockStopSignals) before any thread is created.
    int regenerate(bool missingOnly, RegenerationType type,
                   const StopWait& waitForStop = waitForStopSignalFor);

    // Exit codes: 0 after a migration (folders that could not be renamed are logged), 1 when it failed, 2
    // without a source folder, 3 when another process holds it.
    int migrateFolders();

  private:
    // Whether the tool can run: a source folder is set and this process holds it now (`lease`); otherwise
    // the exit code, after telling the user (stderr). A missing folder takes no lease: the tool says so.
    [[nodiscard]] std::optional<int> _refusal(SourceFolderLockService::Lease& lease);
    void _showProgress(const RegenerationProgressEntity& progress);

    ISourceFolderRepository& _sourceFolderRepository;
    SourceFolderLockService& _folderLock;
    IRegenerationService& _regenerationService;
    MigratePatientFoldersUseCase& _migratePatientFoldersUseCase;
    ILogRepository& _log;
    std::FILE* const _out;
    const bool _terminal;
    long _lastShownPermille{-1};  // of the plain progress lines
};

}  // namespace quorvel
