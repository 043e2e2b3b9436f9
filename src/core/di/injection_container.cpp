#include "src/core/di/injection_container.hpp"

#include "src/core/async/unhandled_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/platform/process_id.hpp"
#include "src/core/platform/system_platform.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"
#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"
#include "src/features/image_processing/application/locked_regeneration_service.hpp"
#include "src/features/image_processing/application/regeneration_service.hpp"
#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"
#include "src/features/image_processing/data/repositories/in_process_image_resizer.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"
#include "src/features/settings/data/repositories/locked_source_folder_repository.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"

namespace quorvel {

std::unique_ptr<InjectionContainer> InjectionContainer::init(PlatformServices platform,
                                                             CompositionOptions options) {
    std::unique_ptr<InjectionContainer> container(new InjectionContainer());
    try {
        container->_build(std::move(platform), std::move(options));
    } catch (...) {
        // Told before the half-built container goes, and the log with it.
        container->_reportBuildFailure(std::current_exception());
        throw;
    }
    return container;
}

void InjectionContainer::_build(PlatformServices platformServices, CompositionOptions compositionOptions) {
    InjectionContainer* const c = this;  // the steps below read as the composition they are
    c->platform = std::move(platformServices);
    c->options = std::move(compositionOptions);

    // Core.
    c->autoStartWebServiceState = std::make_unique<AutoStartWebServiceStateService>();
    c->versionService = std::make_unique<VersionService>(VersionService::create());

    // Log.
    c->logRepository = LogRepositoryImpl::create(*c->platform.appDirectories, *c->platform.processRunner,
                                                 *c->platform.clock);
    c->openLogsFolderUseCase = std::make_unique<OpenLogsFolderUseCase>(*c->logRepository);
    c->openLatestLogFileUseCase = std::make_unique<OpenLatestLogFileUseCase>(*c->logRepository);
    // Failures that escape asynchronous work (a work-pool task, an observer) are logged, never fatal.
    setUnhandledErrorHandler([log = c->logRepository.get()](const std::exception_ptr& error) {
        log->logException("Unhandled error", error);
    });

    // Desktop integration: updates and launch at login, over the window's facilities.
    if (c->platform.updateFramework) {
        c->autoUpdaterService =
            std::make_unique<AutoUpdaterService>(*c->platform.preferences, *c->platform.updateFramework,
                                                 *c->logRepository, c->options.updateFeedLocation);
    }
    if (c->platform.launchAtLogin) {
        c->launchAtStartupService = std::make_unique<LaunchAtStartupService>(
            *c->platform.launchAtLogin, *c->platform.preferences, c->options.packageInfo);
    }

    // Settings.
    IPreferences* preferences = c->platform.preferences.get();
    if (c->options.sourceFolderOverride) {
        c->sourceFolderPreferences = std::make_unique<InMemoryPreferences>();
        c->sourceFolderPreferences->setString(SourceFolderRepositoryImpl::sourceFolderKey,
                                              utf8Of(*c->options.sourceFolderOverride));
        preferences = c->sourceFolderPreferences.get();
    }
    c->sourceFolderSetting = std::make_unique<SourceFolderRepositoryImpl>(*preferences);
    c->sourceFolderLock = std::make_unique<SourceFolderLockService>(
        *c->platform.fileLocks,
        SourceFolderHolder{c->options.sourceFolderRole, currentProcessId(),
                           makeSystemHostInfo()->localHostName()},
        [setting = c->sourceFolderSetting.get()] { return setting->getSourceFolderPath(); },
        *c->logRepository,
        [c](const std::filesystem::path& folder, std::filesystem::file_time_type lockedAt,
            SourceFolderLockService::Lease lease) {
            c->_sweepLeftoverTemporaryFiles(folder, lockedAt, std::move(lease));
        });
    c->sourceFolderRepository =
        std::make_unique<LockedSourceFolderRepository>(*c->sourceFolderSetting, *c->sourceFolderLock);

    // Image processing.
    c->nativePluginHost = std::make_unique<NativePluginHost>(c->options.pluginDirectory, *c->logRepository);
    c->nativeImageProcessingBridge = std::make_unique<NativeImageProcessingBridge>(*c->nativePluginHost);
    c->nativeImageResizer =
        std::make_unique<NativeImageResizerRepository>(*c->nativeImageProcessingBridge, *c->logRepository);
    c->inProcessImageResizer = makeInProcessImageResizer();
    c->imageResizingService =
        std::make_unique<ImageResizingService>(*c->nativeImageResizer, *c->inProcessImageResizer);
    c->imageProcessingRepository =
        std::make_unique<ImageProcessingRepositoryImpl>(*c->logRepository, *c->imageResizingService);

    // API server: the stores, then the server.
    c->patientRepository =
        std::make_unique<PatientRepositoryImpl>(*c->sourceFolderRepository, *c->logRepository, c->patientLocks);
    c->mediaRepository = std::make_unique<MediaRepositoryImpl>(
        *c->sourceFolderRepository, *c->imageProcessingRepository, *c->logRepository, *c->platform.clock,
        c->patientLocks);
    c->userStatsRepository =
        std::make_unique<UserStatsRepositoryImpl>(*c->sourceFolderRepository, *c->logRepository);
    c->workPool = std::make_unique<WorkPool>(c->options.workThreads);
    c->apiServerService = std::make_unique<ApiServerService>(
        *c->logRepository, *c->patientRepository, *c->mediaRepository, *c->userStatsRepository,
        *c->versionService, *c->workPool, c->options.serverPort);
    c->apiServerControl = std::make_unique<ApiServerControl>(*c->apiServerService, *c->sourceFolderLock);

    // Maintenance tools.
    c->regenerationService = std::make_unique<LockedRegenerationService>(
        std::make_unique<RegenerationService>(*c->sourceFolderRepository, *c->imageProcessingRepository,
                                              *c->logRepository, c->patientLocks, *c->workPool,
                                              RegenerationService::defaultPhotosInFlight()),
        *c->sourceFolderLock);
    c->migratePatientFoldersUseCase = std::make_unique<MigratePatientFoldersUseCase>(
        *c->patientRepository, *c->logRepository, *c->sourceFolderLock);
}

void InjectionContainer::_sweepLeftoverTemporaryFiles(const std::filesystem::path& folder,
                                                      std::filesystem::file_time_type lockedAt,
                                                      SourceFolderLockService::Lease lease) {
    if (!workPool) {
        return;
    }
    // In the background: the work that took the lock need not wait for it. Only files older than the lock
    // are taken: none of them is another living process's (it would hold the lock), nor this process's
    // (it writes to a folder only once locked).
    // The task holds the lease until it has run.
    auto held = std::make_shared<SourceFolderLockService::Lease>(std::move(lease));
    const auto sweep = [folder, lockedAt, &log = *logRepository, held = std::move(held)] {
        removeLeftoverTemporaryFiles(folder, lockedAt, log);
    };
    workPool->post(backgroundTasks, sweep, WorkPool::Lane::background);
}

void InjectionContainer::_reportBuildFailure(const std::exception_ptr& error) noexcept {
    if (logRepository) {
        logRepository->logException("Unhandled error", error);
        logRepository->flush();
        return;
    }
    LogRepositoryImpl::logWithoutFrontEnd(platform.appDirectories.get(), platform.clock.get(),
                                          "Unhandled error", error);
}

InjectionContainer::~InjectionContainer() {
    // The server first: no request comes in any more, and the handlers it has on the work pool have
    // ended (or will not start). Then the work still queued (the reading of upload bodies) runs while
    // every service it uses is there. The other services go in the reverse order of their building.
    apiServerService.reset();
    if (regenerationService) {
        regenerationService->cancel();  // the photos in flight are finished, no other starts
    }
    backgroundTasks.stop();
    if (workPool) {
        workPool->close();
    }
    setUnhandledErrorHandler(nullptr);  // the log goes with the container
}

}  // namespace quorvel
