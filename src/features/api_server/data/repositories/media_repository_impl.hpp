#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/log/ilog_repository.hpp"
#include "src/core/photo_library/patient_folder_lookup.hpp"
#include "src/core/photo_library/patient_locks.hpp"
#include "src/core/time/clock.hpp"
#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/image_processing/domain/repositories/iimage_processing_repository.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"

namespace quorvel {

// A patient's photos as files, where PhotoLibraryLayout places them: {patient}/medias/{name}_{ms}{ext} as
// uploaded, the latest edit in {patient}/edited/, and their thumbnail and preview in {patient}/thumb/ and
// {patient}/preview/. A photo's id is its file name in medias, and the number at the end of its stem is its
// capture date.
//
// Every call reads the disk afresh; the only thing kept between calls is where patient folders were found
// (PatientFolderLookup), checked on disk before each use. Calls from several threads at once are safe.
// Every operation logs its failure as "Error in <operation>" and raises it again.
//
// Writing: an upload's bytes arrive in a staged file of the user folder (stageUpload) and are renamed
// into place, then the folder is synced, so a photo answered as stored survives a power cut; a new photo
// never replaces a file. Writers of a patient hold the patient's lock (PatientLocks) from the folder's
// look-up until the thumbnail and preview are made, and create at most the last folder level (medias,
// edited): a patient folder renamed or deleted meanwhile is never brought back. Writers of a photo and its
// delete also hold the photo's lock, so a delete answered while the photo's thumbnail was being made
// removes that thumbnail too: a deleted photo leaves nothing behind.
class MediaRepositoryImpl final : public IMediaRepository {
  public:
    MediaRepositoryImpl(ISourceFolderRepository& sourceFolderRepository,
                        IImageProcessingRepository& imageProcessingRepository, ILogRepository& logRepository,
                        IClock& clock, PatientLocks& patientLocks);
    ~MediaRepositoryImpl() override;

    std::vector<MediaEntity> listMedia(const std::string& userId, const std::string& patientId) override;
    std::optional<OpenFile> getRaw(const std::string& userId, const std::string& patientId,
                                   const std::string& mediaId) override;
    std::optional<OpenFile> getPreview(const std::string& userId, const std::string& patientId,
                                       const std::string& mediaId) override;
    std::optional<OpenFile> getThumbnail(const std::string& userId, const std::string& patientId,
                                         const std::string& mediaId) override;
    // Only for a patient whose folder a blocking call has found before, in the source folder that call
    // read (the setting itself is on disk).
    std::optional<std::string> derivedFileFromMemory(const std::string& userId, const std::string& patientId,
                                                     const std::string& mediaId, DerivedFile kind,
                                                     std::uint64_t maxBytes) noexcept override;
    void deleteMedia(const std::string& userId, const std::string& patientId,
                     const std::string& mediaId) override;
    StagedFile stageUpload(const std::string& userId) override;
    MediaEntity uploadMedia(const std::string& userId, const std::string& patientId, UploadedFile file,
                            const std::string& mimeType, const std::string& originalFileName) override;
    MediaEntity uploadEditedMedia(const std::string& userId, const std::string& patientId,
                                  const std::string& mediaId, UploadedFile file) override;

  private:
    // The capture date carried by the photo's EXIF: the first of the six date tags whose trimmed text reads
    // as a date-time; none when there is none. Never fails.
    static std::optional<DateTime> _extractDateFromExifFile(const std::filesystem::path& photo);
    // The stored file name of an upload, {name}_{milliseconds}{ext}, and the parts the duplicate check
    // compares. The name is made one that every system takes (PortableNames), and a name too long for the
    // file system once the date and the temporary and preview suffixes are added is shortened;
    // InvalidArgumentError when the extension alone is too long.
    struct StoredName {
        std::string namePrefix;  // {name}_
        std::string extension;
        std::string fileName;
    };
    static StoredName _storedName(std::string_view clientFileName, const std::string& mimeType,
                                  const DateTime& captureDate);
    // See CaptureDateParser::parseExifDateTime.
    static std::optional<DateTime> _parseExifDateTime(std::string_view text);
    // The digits of the stem's trailing "_<digits>", or none.
    static std::optional<std::string_view> _extractTimestampFromFileName(std::string_view fileName);
    // The local date-time that many milliseconds after the epoch; none without digits or when they do
    // not fit 64 bits; std::out_of_range beyond the date range.
    static std::optional<DateTime> _extractMediaDateFromFileName(std::string_view fileName);
    // The table's type of the extension; without an entry "image/jpeg" for .jpg/.jpeg, else
    // "application/octet-stream".
    static std::string _getMimeTypeFromFileName(std::string_view fileName);
    // The percent-decoded id (a "+" stays; a failed decoding keeps the id as received). A result that
    // could name something else than one file of a folder ("/", "\", NUL, ".", "..", empty) names no
    // photo: every operation treats it as a photo that does not exist.
    static std::string _decodeMediaId(const std::string& mediaId);
    // The user's folder (PhotoLibraryLayout). InvalidStateError "Source folder not configured", "User folder
    // not found: <id>".
    [[nodiscard]] std::filesystem::path _getUserFolder(const std::string& userId) const;
    // Where the user's folder is, not checked on disk. Throws as _getUserFolder for an unsafe id.
    [[nodiscard]] std::filesystem::path _userFolderPath(const std::string& userId) const;
    // InvalidStateError "Patient folder not found: <id>" when no folder of the user carries the id.
    // Resolved once per operation: medias, edited, thumb and preview are joined to it.
    [[nodiscard]] std::filesystem::path _getPatientFolder(const std::string& userId,
                                                          const std::string& patientId) const;
    // The name's date, else the photo's modification time.
    [[nodiscard]] static DateTime _getMediaDate(std::string_view fileName,
                                                const std::filesystem::path& photoFile);
    // The thumbnail or preview of a photo id, when the photo (edited or as uploaded) exists.
    std::optional<OpenFile> _getDerivedFile(const std::string& userId, const std::string& patientId,
                                            const std::string& mediaId, DerivedFile kind);
    // The derived file's path in the patient folder.
    [[nodiscard]] static std::filesystem::path _derivedFilePath(const std::filesystem::path& patientFolder,
                                                                const std::string& photoName,
                                                                DerivedFile kind);
    // Makes the thumbnail and the preview; a failure is logged with failureMessage and swallowed.
    void _generateDerivedFiles(const std::filesystem::path& photo, std::string_view failureMessage) noexcept;

    ISourceFolderRepository& _sourceFolderRepository;
    IImageProcessingRepository& _imageProcessing;
    ILogRepository& _log;
    IClock& _clock;
    PatientLocks& _patientLocks;
    mutable PatientFolderLookup _patientFolders;
    // The source folder as the latest blocking call read it, or as it was last changed in the app.
    mutable std::mutex _sourceFolderMutex;
    mutable std::optional<std::string> _lastSourceFolder;
    Subscription _sourceFolderChanges;
};

}  // namespace quorvel
