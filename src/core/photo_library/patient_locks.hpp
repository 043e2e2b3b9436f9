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
// Inside it, one lock per photo, so that a deleted photo stays deleted: whatever writes a photo's files
// (the upload, an edited upload, its thumbnail and preview, their regeneration) and the photo's delete
// take it, one at a time, and a writer looks whether the photo is still there once it holds it. A delete
// thus waits for the writer of that photo only (not for uploads of the patient's other photos), and
// removes the thumbnail and preview after they are written, never before.
//
// A patient is named by its user folder and its id, a photo by its file name in medias. Locks exist only
// while held; none is re-entrant. Thread-safe.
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
    // For writing one photo's files or deleting it, taken while forWriting of its patient is held; waits
    // while another holds it.
    [[nodiscard]] Guard forPhoto(const std::filesystem::path& userFolder, std::string_view patientId,
                                 std::string_view photoName);

  private:
    static std::string _patientKey(const std::filesystem::path& userFolder, std::string_view patientId);
    Guard _acquire(std::string key, bool exclusive);
    void _release(const std::string& key);

    std::mutex _mutex;
    // "<user folder>/\0<patient id>" for patients, followed by "\0<photo name>" for photos.
    std::unordered_map<std::string, std::unique_ptr<Entry>> _entries;
};

}  // namespace quorvel
