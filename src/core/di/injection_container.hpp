#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "src/core/async/task_group.hpp"
#include "src/core/async/work_pool.hpp"
#include "src/core/log/ilog_repository.hpp"
#include "src/core/photo_library/patient_locks.hpp"
#include "src/core/platform/iapp_directories.hpp"
#include "src/core/platform/ifile_locks.hpp"
#include "src/core/platform/ilaunch_at_login.hpp"
#include "src/core/platform/ipreferences.hpp"
#include "src/core/platform/iprocess_runner.hpp"
#include "src/core/platform/iupdate_framework.hpp"
#include "src/core/platform/package_info.hpp"
#include "src/core/services/auto_start_web_service_state_service.hpp"
#include "src/core/services/auto_updater_service.hpp"
#include "src/core/services/launch_at_startup_service.hpp"
#include "src/core/services/source_folder_lock_service.hpp"
#include "src/core/services/version_service.hpp"
#include "src/core/time/clock.hpp"
#include "src/features/api_server/application/services/api_server_control.hpp"
#include "src/features/api_server/application/services/api_server_service.hpp"
#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"
#include "src/features/image_processing/application/image_resizing_service.hpp"
#include "src/features/image_processing/data/native/native_image_processing_bridge.hpp"
#include "src/features/image_processing/data/native/native_plugin_host.hpp"
#include "src/features/image_processing/domain/repositories/iimage_processing_repository.hpp"
#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "src/features/log/domain/usecases/open_latest_log_file_usecase.hpp"
#include "src/features/log/domain/usecases/open_logs_folder_usecase.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

namespace quorvel {

// The platform facilities the services stand on; main() builds the real ones, tests build fakes.
struct PlatformServices {
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IAppDirectories> appDirectories;
    std::unique_ptr<IProcessRunner> processRunner;
    std::unique_ptr<IPreferences> preferences;
    // The locks that keep a second process off the source folder.
    std::unique_ptr<IFileLocks> fileLocks;
    // The desktop integration, for the window only (a headless run has neither): the update framework and
    // the system's launch-at-login facility.
    std::unique_ptr<IUpdateFramework> updateFramework;
    std::unique_ptr<ILaunchAtLogin> launchAtLogin;
};

struct CompositionOptions {
    // What this process is, as its source folder's lock tells the other processes.
    SourceFolderRole sourceFolderRole{SourceFolderRole::window};
    // When set, the source folder comes from here (a headless run's --source-folder) and the stored
    // preference is neither read nor changed.
    std::optional<std::filesystem::path> sourceFolderOverride;
    std::uint16_t serverPort{32768};
    // Threads for store calls and image work: one per core (at least two) and one more, which background
    // work leaves to requests.
    std::size_t workThreads{WorkPool::defaultThreadCount()};
    // Where the native image plugin library is looked for: beside the executable.
    std::filesystem::path pluginDirectory{NativePluginHost::executableDirectory()};
    // Where the update feeds are; unset: the build's settings with the environment's overrides.
    std::optional<UpdateFeedLocation> updateFeedLocation;
    // The application as launch at login registers it.
    PackageInfo packageInfo{PackageInfo::ofRunningApplication()};
};

// The composition root: builds every service once, in dependency order, hands each its collaborators
// through its constructor, and owns them all for the life of the process. Members are declared in build
// order, so they are destroyed in the reverse order: the log goes last.
class InjectionContainer {
  public:
    // The version service and the log front end are built first, before anything else can log. A failure
    // while building is logged as "Unhandled error" and the log written out before it is thrown (without a
    // log front end yet: to main.log in the log directory directly, when it can be written, and to
    // standard error).
    static std::unique_ptr<InjectionContainer> init(PlatformServices platform, CompositionOptions options);

    ~InjectionContainer();
    InjectionContainer(const InjectionContainer&) = delete;
    InjectionContainer& operator=(const InjectionContainer&) = delete;

    PlatformServices platform;
    CompositionOptions options;

    std::unique_ptr<AutoStartWebServiceStateService> autoStartWebServiceState;
    std::unique_ptr<VersionService> versionService;
    std::unique_ptr<ILogRepository> logRepository;
    std::unique_ptr<OpenLogsFolderUseCase> openLogsFolderUseCase;
    std::unique_ptr<OpenLatestLogFileUseCase> openLatestLogFileUseCase;

    // Updates and launch at login: built only when the platform gives their facilities (with the window).
    std::unique_ptr<AutoUpdaterService> autoUpdaterService;
    std::unique_ptr<LaunchAtStartupService> launchAtStartupService;

    // The source folder: the setting (sourceFolderPreferences only with an override), the lock that this
    // process holds on the folder while something serves or maintains it, and the setting as every service
    // sees it (a folder chosen while something runs is locked before it is stored).
    std::unique_ptr<IPreferences> sourceFolderPreferences;
    std::unique_ptr<ISourceFolderRepository> sourceFolderSetting;
    std::unique_ptr<SourceFolderLockService> sourceFolderLock;
    std::unique_ptr<ISourceFolderRepository> sourceFolderRepository;

    // Image processing: thumbnails and previews, by the native plugin first, else in-process.
    std::unique_ptr<NativePluginHost> nativePluginHost;
    std::unique_ptr<NativeImageProcessingBridge> nativeImageProcessingBridge;
    std::unique_ptr<IImageResizerRepository> nativeImageResizer;
    std::unique_ptr<IImageResizerRepository> inProcessImageResizer;
    std::unique_ptr<ImageResizingService> imageResizingService;
    std::unique_ptr<IImageProcessingRepository> imageProcessingRepository;

    // The stores over the source folder; writers of a patient's files share its lock, renames take it alone.
    PatientLocks patientLocks;
    std::unique_ptr<IPatientRepository> patientRepository;
    std::unique_ptr<IMediaRepository> mediaRepository;
    std::unique_ptr<IUserStatsRepository> userStatsRepository;

    // Blocking work (store calls, image work) runs here; declared after the services its tasks use.
    std::unique_ptr<WorkPool> workPool;
    // The container's own tasks on the pool (the sweep of leftover temporary files). Stopped when the
    // container goes: one that has not started by then is dropped (the next start sweeps the folder).
    TaskGroup backgroundTasks;

    // The local API server; it goes first when the container goes away, then the work pool is drained. It
    // is started and stopped through its control, which holds the source folder's lock while it runs.
    std::unique_ptr<ApiServerService> apiServerService;
    std::unique_ptr<ApiServerControl> apiServerControl;

    // Maintenance tools (settings cards, command line): thumbnails and previews of every photo rebuilt on
    // the work pool's background lane, patient folders given the current name form; each under the source
    // folder's lock.
    std::unique_ptr<IRegenerationService> regenerationService;
    std::unique_ptr<MigratePatientFoldersUseCase> migratePatientFoldersUseCase;

  private:
    InjectionContainer() = default;

    void _build(PlatformServices platform, CompositionOptions options);
    // Logs a failure of _build as "Unhandled error" and writes the log out (or its last resort without it).
    void _reportBuildFailure(const std::exception_ptr& error) noexcept;
    // The sweep of the temporary files that a process ended mid-write left in a folder this process has just
    // locked, on the background lane, under the lock.
    void _sweepLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                      std::filesystem::file_time_type lockedAt,
                                      SourceFolderLockService::Lease lease);
};

}  // namespace quorvel
