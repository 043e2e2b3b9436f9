/*
 * Hands out shared or exclusive locks by text key, creating a lock entry on first use and erasing
 * it with its last user. The public methods build the key and choose the mode; _acquire counts the
 * caller in under _mutex and then waits on the entry's own mutex. The returned Guard undoes both
 * steps when destroyed.
 */
#include "src/core/photo_library/patient_locks.hpp"

#include <utility>

#include "src/core/util/utf8_path.hpp"

namespace quorvel {

PatientLocks::Guard::Guard(PatientLocks& locks, std::string key, Entry& entry, bool exclusive)
    : _locks(&locks), _key(std::move(key)), _entry(&entry), _exclusive(exclusive) {}

// The emptied pointers make the moved-from guard's destructor return early, so the lock is given
// back once.
PatientLocks::Guard::Guard(Guard&& other) noexcept
    : _locks(std::exchange(other._locks, nullptr))
    , _key(std::move(other._key))
    , _entry(std::exchange(other._entry, nullptr))
    , _exclusive(other._exclusive) {}

PatientLocks::Guard::~Guard() {
    if (_entry == nullptr) {
        return;
    }
    if (_exclusive) {
        _entry->mutex.unlock();
    } else {
        _entry->mutex.unlock_shared();
    }
    // Must follow the unlock: _release may destroy the entry together with its mutex.
    _locks->_release(_key);
}

PatientLocks::Guard PatientLocks::forWriting(const std::filesystem::path& userFolder,
                                             std::string_view patientId) {
    return _acquire(_patientKey(userFolder, patientId), false);
}

PatientLocks::Guard PatientLocks::forRenaming(const std::filesystem::path& userFolder,
                                              std::string_view patientId) {
    return _acquire(_patientKey(userFolder, patientId), true);
}

PatientLocks::Guard PatientLocks::forPhoto(const std::filesystem::path& userFolder,
                                           std::string_view patientId, std::string_view photoName) {
    std::string key = _patientKey(userFolder, patientId);
    key += '\0';
    key += photoName;
    return _acquire(std::move(key), true);
}

std::string PatientLocks::_patientKey(const std::filesystem::path& userFolder, std::string_view patientId) {
    // Joining an empty component adds a trailing separator, so "/data/u", "/data/u/" and
    // "/data/./u" give one key. The disk is not consulted, so a link and its target give different
    // keys.
    std::string key = utf8Of((userFolder / "").lexically_normal());
    key += '\0';
    key += patientId;
    return key;
}

PatientLocks::Guard PatientLocks::_acquire(std::string key, bool exclusive) {
    Entry* entry = nullptr;
    {
        std::lock_guard lock(_mutex);
        auto& slot = _entries[key];
        if (!slot) {
            slot = std::make_unique<Entry>();
        }
        // Counted before waiting, so the entry cannot be erased while this thread is blocked on
        // it.
        ++slot->users;
        entry = slot.get();
    }
    // Waits with _mutex released; otherwise the holder could not get through _release, and both
    // would wait forever.
    if (exclusive) {
        entry->mutex.lock();
    } else {
        entry->mutex.lock_shared();
    }
    return Guard(*this, std::move(key), *entry, exclusive);
}

void PatientLocks::_release(const std::string& key) {
    std::lock_guard lock(_mutex);
    const auto it = _entries.find(key);
    if (it != _entries.end() && --it->second->users == 0) {
        _entries.erase(it);
    }
}

}  // namespace quorvel
