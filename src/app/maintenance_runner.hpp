#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "src/features/log/domain/repositories/ilog_repository.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

namespace quorvel {

// The maintenance tools on the command line, for computers without a screen: the regeneration of
// thumbnails and previews (the counts, then the progress, then a summary line) and the renaming of patient
// folders (its outcome). Over the same services as the settings cards. Writes to `out`; a progress bar
// redrawn in place when `out` is a terminal, plain progress lines otherwise.
class MaintenanceRunner {
  public:
    // Waits up to the time given for a stop request (SIGINT, SIGTERM); whether one came.
    using StopWait = std::function<bool(std::chrono::milliseconds)>;

    MaintenanceRunner(ISourceFolderRepository& sourceFolderRepository,
                      IRegenerationService& regenerationService,
                      MigratePatientFoldersUseCase& migratePatientFoldersUseCase,
                      ILogRepository& logRepository, std::FILE* out, bool terminal)
        : _sourceFolderRepository(sourceFolderRepository)
        , _regenerationService(regenerationService)
        , _migratePatientFoldersUseCase(migratePatientFoldersUseCase)
        , _log(logRepository)
        , _out(out)
        , _terminal(terminal) {}

    // Exit codes: 0 when every photo was processed without failure, 1 when any photo (or the run) failed,
    // 2 without a source folder, 130 when stopped (the photos in flight are finished first).
    int regenerate(bool missingOnly, RegenerationType type, const StopWait& waitForStop = waitForStopSignal);

    // Exit codes: 0 after a migration (folders that could not be renamed are logged), 1 when it failed, 2
    // without a source folder.
    int migrateFolders();

    // The stop signals' wait; they must be blocked (HeadlessRunner::blockStopSignals) before any thread is
    // created.
    static bool waitForStopSignal(std::chrono::milliseconds timeout);

  private:
    // The source folder, or none after telling the user (stderr).
    [[nodiscard]] bool _hasSourceFolder();
    void _showProgress(const RegenerationProgressEntity& progress);

    ISourceFolderRepository& _sourceFolderRepository;
    IRegenerationService& _regenerationService;
    MigratePatientFoldersUseCase& _migratePatientFoldersUseCase;
    ILogRepository& _log;
    std::FILE* const _out;
    const bool _terminal;
    long _lastShownPermille{-1};  // of the plain progress lines
};

}  // namespace quorvel
