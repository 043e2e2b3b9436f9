#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/platform/ifile_locks.hpp"
#include "src/core/services/source_folder_holder.hpp"
#include "src/core/services/source_folder_lock_errors.hpp"

namespace quorvel {

// One process per source folder: whatever serves or maintains the folder (the server, a regeneration, a
// renaming of patient folders, a command-line tool) holds a lease on it first. The first lease takes the
// lock of the folder's lock file; the others of this process share it, and the last one to go lets it go.
// Another process (or another instance of this service) is refused with a SourceFolderInUseError that
// names the holder, and changes nothing.
//
// The leases follow the source folder setting: a folder chosen while something runs is locked before it is
// stored (changeSourceFolder), so that the work that reads the setting afresh at each step never touches
// an unlocked folder; the folders it held before stay locked until the last lease goes (work under way may
// still write there).
//
// The first time this process locks a folder, onFirstLocked is called (outside any lock of the service)
// with the folder, the moment it was locked and a lease of its own: the sweep of leftover temporary files
// runs there, under the lock, and takes only files older than that moment.
//
// Thread-safe. Leases must go before the service.
class SourceFolderLockService {
  public:
    // The hidden file inside the source folder whose lock is the folder's. No listing of the store shows
    // it, and it is never swept as a temporary file.
    static constexpr const char* lockFileName = PhotoLibraryLayout::lockFileName;

    // One user's hold; moving it hands the hold over, destroying it (or release()) lets it go.
    class Lease {
      public:
        Lease() = default;
        ~Lease() { release(); }
        Lease(Lease&& other) noexcept : _service(std::exchange(other._service, nullptr)) {}
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        void release() noexcept;

      private:
        friend class SourceFolderLockService;
        explicit Lease(SourceFolderLockService& service) : _service(&service) {}
        SourceFolderLockService* _service{nullptr};
    };

    // The stored source folder setting; none (or the empty text) when none is set.
    using CurrentFolder = std::function<std::optional<std::string>()>;
    using OnFirstLocked = std::function<void(const std::filesystem::path& folder,
                                             std::filesystem::file_time_type lockedAt, Lease)>;

    SourceFolderLockService(IFileLocks& fileLocks, SourceFolderHolder self, CurrentFolder currentFolder,
                            ILogRepository& logRepository, OnFirstLocked onFirstLocked = {});
    ~SourceFolderLockService();

    SourceFolderLockService(const SourceFolderLockService&) = delete;
    SourceFolderLockService& operator=(const SourceFolderLockService&) = delete;

    // A lease on the current source folder, locked now unless this process holds it already. Without a
    // source folder set the lease holds no folder yet (one chosen later is locked then). Throws, taking
    // nothing: SourceFolderInUseError when another process holds it; InvalidStateError "Source folder does
    // not exist"; SourceFolderLockError when the lock cannot be taken for another reason (the folder cannot
    // be written, say).
    [[nodiscard]] Lease acquire();

    // Stores a new source folder setting (none: cleared) by calling `store`. While a lease is held, the new
    // folder is locked first, and a refusal throws as acquire() does without calling `store`. `store` runs
    // under the service's lock: it must not call back into the service.
    void changeSourceFolder(const std::optional<std::string>& folder, const std::function<void()>& store);

    // Whether this process holds the lock of the folder now.
    [[nodiscard]] bool holds(const std::filesystem::path& folder) const;

    [[nodiscard]] const SourceFolderHolder& self() const noexcept { return _self; }

  private:
    struct FirstLocked {
        std::filesystem::path folder;
        std::filesystem::file_time_type lockedAt;
    };

    // Locks the folder unless held already; under _mutex.
    void _lock(const std::string& folder, std::vector<FirstLocked>& firstLocked);
    // Hands each newly locked folder to onFirstLocked, with a lease; not under _mutex.
    void _announce(std::vector<FirstLocked> firstLocked);
    void _release() noexcept;

    IFileLocks& _fileLocks;
    const SourceFolderHolder _self;
    const CurrentFolder _currentFolder;
    ILogRepository& _log;
    const OnFirstLocked _onFirstLocked;

    mutable std::mutex _mutex;
    std::size_t _leases{0};
    std::map<std::filesystem::path, std::unique_ptr<IHeldFileLock>> _held;  // by canonical path
    std::set<std::filesystem::path> _lockedOnce;
};

}  // namespace quorvel
