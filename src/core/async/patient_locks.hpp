#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvel {

// One reader/writer lock per patient, so that a patient folder is never renamed or deleted under a
// writer of that patient. Writers of a patient's files (uploads, edited uploads, deleting a photo, making
// thumbnails and previews, regeneration) share the patient's lock; renaming or deleting the patient folder
// (patient updates, folder migration) takes it alone. Other patients are never blocked.
//
// A patient is named by its user folder and its id. Locks exist only while held. Thread-safe.
class PatientLocks {
    struct Entry {
        std::shared_mutex mutex;
        std::size_t users{0};
    };

  public:
    // Holds a patient's lock, shared or alone, until it goes away.
    class Guard {
      public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

      private:
        friend class PatientLocks;
        Guard(PatientLocks& locks, std::string key, Entry& entry, bool exclusive);

        PatientLocks* _locks;
        std::string _key;
        Entry* _entry;
        bool _exclusive;
    };

    // For writing the patient's files; waits while the patient folder is being renamed or deleted.
    [[nodiscard]] Guard forWriting(const std::filesystem::path& userFolder, std::string_view patientId);
    // For renaming or deleting the patient folder; waits until no writer of the patient is left.
    [[nodiscard]] Guard forRenaming(const std::filesystem::path& userFolder, std::string_view patientId);

  private:
    Guard _acquire(const std::filesystem::path& userFolder, std::string_view patientId, bool exclusive);
    void _release(const std::string& key);

    std::mutex _mutex;
    std::unordered_map<std::string, std::unique_ptr<Entry>> _entries;  // "<user folder>\0<patient id>"
};

}  // namespace quorvel
