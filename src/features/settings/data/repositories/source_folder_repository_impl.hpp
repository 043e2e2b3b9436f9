#pragma once

#include "src/core/platform/ipreferences.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

class SourceFolderRepositoryImpl final : public ISourceFolderRepository {
  public:
    static constexpr const char* sourceFolderKey = "source_folder_path";

    explicit SourceFolderRepositoryImpl(IPreferences& preferences)
        : _preferences(preferences), _path(preferences.getString(sourceFolderKey)) {}

    [[nodiscard]] Path getSourceFolderPath() const override;
    void setSourceFolderPath(const std::string& path) override;
    void clearSourceFolderPath() override;
    [[nodiscard]] Subscription observeSourceFolderPath(Executor executor, Observable<Path>::Listener listener,
                                                       Observable<Path>::Start start) override;

  private:
    // macOS keeps access to a folder chosen in the sandbox through a security-scoped bookmark; the other
    // platforms need nothing, so these steps do nothing here.
    void _saveMacosBookmark(const std::string& path);
    void _resolveMacosBookmark(const std::string& path) const;
    void _releaseMacosBookmark();

    IPreferences& _preferences;
    Observable<Path> _path;  // what was last stored through this repository
};

}  // namespace quorvel
