#include "src/core/di/injection_container.hpp"

#include "src/core/async/unhandled_error.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"
#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"
#include "src/features/image_processing/application/regeneration_service.hpp"
#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"

namespace quorvel {

std::unique_ptr<InjectionContainer> InjectionContainer::init(PlatformServices platform,
                                                             CompositionOptions options) {
    std::unique_ptr<InjectionContainer> c(new InjectionContainer());
    c->platform = std::move(platform);
    c->options = std::move(options);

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
                                              c->options.sourceFolderOverride->string());
        preferences = c->sourceFolderPreferences.get();
    }
    c->sourceFolderRepository = std::make_unique<SourceFolderRepositoryImpl>(*preferences);

    // Image processing.
    c->nativePluginHost = std::make_unique<NativePluginHost>(c->options.pluginDirectory, *c->logRepository);
    c->nativeImageProcessingBridge = std::make_unique<NativeImageProcessingBridge>(*c->nativePluginHost);
    c->nativeImageResizer =
        std::make_unique<NativeImageResizerRepository>(*c->nativeImageProcessingBridge, *c->logRepository);
    c->portableImageResizer = std::make_unique<PortableImageResizerRepository>();
    c->imageResizingService =
        std::make_unique<ImageResizingService>(*c->nativeImageResizer, *c->portableImageResizer);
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

    // Temporary files that a process ended mid-write left behind (none of this process's yet), in the
    // background: the server need not wait for it.
    if (const auto source = c->sourceFolderRepository->getSourceFolderPath(); source && !source->empty()) {
        c->workPool->post(
            [folder = std::filesystem::path(*source), started = std::filesystem::file_time_type::clock::now(),
             &log = *c->logRepository] { removeLeftoverTemporaryFiles(folder, started, log); },
            WorkPool::Lane::background);
    }

    // Maintenance tools.
    c->regenerationService = std::make_unique<RegenerationService>(
        *c->sourceFolderRepository, *c->imageProcessingRepository, *c->logRepository, c->patientLocks,
        *c->workPool, RegenerationService::defaultPhotosInFlight());
    c->migratePatientFoldersUseCase = std::make_unique<MigratePatientFoldersUseCase>(
        *c->sourceFolderRepository, *c->patientRepository, *c->logRepository);
    return c;
}

InjectionContainer::~InjectionContainer() {
    // The server first: no request comes in any more, and the handlers it has on the work pool have
    // ended (or will not start). Then the work still queued (the reading of upload bodies) runs while
    // every service it uses is there. The other services go in the reverse order of their building.
    apiServerService.reset();
    if (regenerationService) {
        regenerationService->cancel();  // the photos in flight are finished, no other starts
    }
    if (workPool) {
        workPool->close();
    }
    setUnhandledErrorHandler(nullptr);  // the log goes with the container
}

}  // namespace quorvel
