#include "src/core/di/injection_container.hpp"

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/features/log/data/repositories/log_repository_impl.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"

namespace quorvel {

std::unique_ptr<InjectionContainer> InjectionContainer::init(PlatformServices platform,
                                                             CompositionOptions options) {
    std::unique_ptr<InjectionContainer> c(new InjectionContainer());
    c->platform = std::move(platform);
    c->options = std::move(options);

    // Core.
    c->versionService = std::make_unique<VersionService>(VersionService::create());

    // Log.
    c->logRepository = LogRepositoryImpl::create(*c->platform.appDirectories, *c->platform.processRunner,
                                                 *c->platform.clock);
    c->openLogsFolderUseCase = std::make_unique<OpenLogsFolderUseCase>(*c->logRepository);
    c->openLatestLogFileUseCase = std::make_unique<OpenLatestLogFileUseCase>(*c->logRepository);

    // Settings.
    IPreferences* preferences = c->platform.preferences.get();
    if (c->options.sourceFolderOverride) {
        c->sourceFolderPreferences = std::make_unique<InMemoryPreferences>();
        c->sourceFolderPreferences->setString(SourceFolderRepositoryImpl::sourceFolderKey,
                                              c->options.sourceFolderOverride->string());
        preferences = c->sourceFolderPreferences.get();
    }
    c->sourceFolderRepository = std::make_unique<SourceFolderRepositoryImpl>(*preferences);

    c->workPool = std::make_unique<WorkPool>(c->options.workThreads);
    return c;
}

InjectionContainer::~InjectionContainer() = default;

}  // namespace quorvel
