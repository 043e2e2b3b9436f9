#pragma once

#include <memory>

#include "src/core/services/source_folder_lock_service.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// The source folder setting, changed only through the folder lock: while something of this process serves
// or maintains a folder, a newly chosen folder is locked before it is stored, and a folder that another
// process holds is refused (SourceFolderInUseError) with the setting unchanged. Reading and observing pass
// through.
class LockedSourceFolderRepository final : public ISourceFolderRepository {
  public:
    LockedSourceFolderRepository(ISourceFolderRepository& repository, SourceFolderLockService& folderLock)
        : _repository(repository), _folderLock(folderLock) {}

    [[nodiscard]] Path getSourceFolderPath() const override { return _repository.getSourceFolderPath(); }
    void setSourceFolderPath(const std::string& path) override {
        _folderLock.changeSourceFolder(path, [&] { _repository.setSourceFolderPath(path); });
    }
    void clearSourceFolderPath() override {
        _folderLock.changeSourceFolder(std::nullopt, [&] { _repository.clearSourceFolderPath(); });
    }
    [[nodiscard]] Subscription observeSourceFolderPath(Executor executor, Observable<Path>::Listener listener,
                                                       Observable<Path>::Start start) override {
        return _repository.observeSourceFolderPath(std::move(executor), std::move(listener), start);
    }

  private:
    ISourceFolderRepository& _repository;
    SourceFolderLockService& _folderLock;
};

}  // namespace quorvel
