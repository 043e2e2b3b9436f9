#pragma once

#include "src/core/platform/ipreferences.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

class SourceFolderRepositoryImpl final : public ISourceFolderRepository {
  public:
    static constexpr const char* sourceFolderKey = "source_folder_path";

    explicit SourceFolderRepositoryImpl(IPreferences& preferences) : _preferences(preferences) {}

    [[nodiscard]] std::optional<std::string> getSourceFolderPath() const override;
    void setSourceFolderPath(const std::string& path) override;
    void clearSourceFolderPath() override;

  private:
    // macOS keeps access to a folder chosen in the sandbox through a security-scoped bookmark; the other
    // platforms need nothing, so these steps do nothing here.
    void _saveMacosBookmark(const std::string& path);
    void _resolveMacosBookmark(const std::string& path) const;
    void _releaseMacosBookmark();

    IPreferences& _preferences;
};

}  // namespace quorvel
