/*
 * Shares one file lock per source folder among the leases of this process. acquire() and
 * changeSourceFolder() lock under _mutex through _lock(), which notes folders locked for the first
 * time; _announce() hands these to the callback once the mutex is free. _leases counts the users,
 * and the lease that brings it to zero unlocks every folder in _held.
 */
#include "src/core/services/source_folder_lock_service.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] SourceFolderLockService: ";

}  // namespace

// Lets go of its own hold before taking the other's; the self-assignment test keeps a lease from
// releasing itself.
SourceFolderLockService::Lease& SourceFolderLockService::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        _service = std::exchange(other._service, nullptr);
    }
    return *this;
}

void SourceFolderLockService::Lease::release() noexcept {
    // The pointer is cleared first, so a second release(), or the destructor after one, does not
    // lower the count again.
    if (auto* service = std::exchange(_service, nullptr)) {
        service->_release();
    }
}

SourceFolderLockService::SourceFolderLockService(IFileLocks& fileLocks, SourceFolderHolder self,
                                                 CurrentFolder currentFolder, ILogRepository& logRepository,
                                                 OnFirstLocked onFirstLocked)
    : _fileLocks(fileLocks)
    , _self(std::move(self))
    , _currentFolder(std::move(currentFolder))
    , _log(logRepository)
    , _onFirstLocked(std::move(onFirstLocked)) {}

SourceFolderLockService::~SourceFolderLockService() = default;

SourceFolderLockService::Lease SourceFolderLockService::acquire() {
    std::vector<FirstLocked> firstLocked;
    {
        std::lock_guard lock(_mutex);
        if (const auto folder = _currentFolder(); folder && !folder->empty()) {
            _lock(*folder, firstLocked);
        }
        // Counted only after _lock() succeeds, so a refused acquire() adds no lease.
        ++_leases;
    }
    Lease lease(*this);
    // Outside _mutex, because a callback that drops its lease enters _release(), which takes the
    // same non-recursive mutex.
    _announce(std::move(firstLocked));
    return lease;
}

void SourceFolderLockService::changeSourceFolder(const std::optional<std::string>& folder,
                                                 const std::function<void()>& store) {
    std::vector<FirstLocked> firstLocked;
    {
        std::lock_guard lock(_mutex);
        // Without a lease nothing is locked here; the next acquire() locks whatever folder is
        // stored then.
        if (_leases > 0 && folder && !folder->empty()) {
            _lock(*folder, firstLocked);
        }
        // Still under _mutex, so no acquire() on another thread can read the old setting between
        // the locking and the storing.
        store();
    }
    _announce(std::move(firstLocked));
}

bool SourceFolderLockService::holds(const fs::path& folder) const {
    std::error_code error;
    const fs::path key = fs::canonical(folder, error);
    std::lock_guard lock(_mutex);
    return !error && _held.contains(key);
}

void SourceFolderLockService::_lock(const std::string& folder, std::vector<FirstLocked>& firstLocked) {
    std::error_code error;
    // The canonical path makes different spellings of a folder, or a link to it, share one entry
    // in _held.
    const fs::path key = fs::canonical(pathFromUtf8(folder), error);
    if (error || !fs::is_directory(key, error)) {
        throw InvalidStateError("Source folder does not exist");
    }
    if (_held.contains(key)) {
        return;
    }
    FileLockAttempt attempt;
    try {
        attempt = _fileLocks.tryLock(key / lockFileName, _self.record());
    } catch (const std::exception& failure) {
        _log.logException(std::string(logPrefix) + "Cannot lock " + utf8Of(key), std::current_exception());
        throw SourceFolderLockError(std::string("Impossible de verrouiller le dossier source : ") +
                                    failure.what());
    }
    if (!attempt.held) {
        SourceFolderInUseError refusal(SourceFolderHolder::fromRecord(attempt.holderRecord), _self.hostName);
        _log.logWarning(std::string(logPrefix) + utf8Of(key) + " is held by another process (" +
                        (attempt.holderRecord.empty() ? std::string("no record") : attempt.holderRecord) +
                        ")");
        throw refusal;
    }
    // The time of the lock as the folder's file system counts it: that of the record just written. Every file
    // written after it carries a time no earlier, whatever this process's clock says (a network share's
    // server keeps its own; a busy virtual machine's file times can lag the process's clock). Unknown:
    // nothing counts as older.
    std::error_code timeError;
    auto lockedAt = fs::last_write_time(key / lockFileName, timeError);
    if (timeError) {
        lockedAt = fs::file_time_type::min();
    }
    // The folder still counts as held, and work goes on with only this warning.
    if (attempt.unenforced) {
        _log.logWarning(std::string(logPrefix) + "The file system of " + utf8Of(key) +
                        " does not support locks: other processes are not kept out");
    }
    _log.logInfo(std::string(logPrefix) + "Locked " + utf8Of(key));
    _held.emplace(key, std::move(attempt.held));
    // _lockedOnce outlives the unlocking, so a folder locked again later is not announced again.
    if (_lockedOnce.insert(key).second && _onFirstLocked) {
        // For a first acquire(), the count goes to 1 here and to 2 in acquire(); the folder is
        // unlocked when both leases have gone.
        ++_leases;  // the lease handed to onFirstLocked
        firstLocked.push_back({key, lockedAt});
    }
}

void SourceFolderLockService::_announce(std::vector<FirstLocked> firstLocked) {
    for (auto& locked : firstLocked) {
        // Building a Lease does not raise the count; _lock() already did so for this one.
        Lease lease(*this);
        try {
            _onFirstLocked(locked.folder, locked.lockedAt, std::move(lease));
        } catch (...) {
            _log.logException(std::string(logPrefix) + "Error after locking " + utf8Of(locked.folder),
                              std::current_exception());
        }
    }
}

void SourceFolderLockService::_release() noexcept {
    std::lock_guard lock(_mutex);
    if (_leases == 0 || --_leases > 0) {
        return;
    }
    for (auto& [folder, held] : _held) {
        held.reset();
        _log.logInfo(std::string(logPrefix) + "Unlocked " + utf8Of(folder));
    }
    _held.clear();
}

}  // namespace quorvel
