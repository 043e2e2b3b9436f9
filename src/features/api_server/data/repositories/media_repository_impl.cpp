#include "src/features/api_server/data/repositories/media_repository_impl.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/exif/exif_reader.hpp"
#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/photo_library/portable_names.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/platform/remove_file.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/file_name_utils.hpp"
#include "src/core/util/percent_decoding.hpp"
#include "src/core/util/text.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/api_server/data/utils/capture_date_parser.hpp"
#include "src/features/api_server/data/utils/log_failure.hpp"
#include "src/features/api_server/data/utils/mime_type_table.hpp"
#include "src/features/api_server/domain/constants/supported_media_extensions.hpp"
#include "src/features/api_server/domain/exceptions/media_already_exists_exception.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] MediaRepositoryImpl: ";

// The EXIF keys of the capture date, in the order they are tried.
constexpr std::string_view captureDateKeys[] = {
    "EXIF DateTimeOriginal",   "Image DateTimeOriginal", "EXIF DateTimeDigitized",
    "Image DateTimeDigitized", "EXIF DateTime",          "Image DateTime",
};

bool isRegularFile(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

DateTime toDateTime(fs::file_time_type fileTime) {
    return DateTime::fromTimePoint(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(fileTime)));
}

DateTime modificationTime(const fs::path& path) {
    return toDateTime(fs::last_write_time(path));
}

// The modification time, or none with the error.
std::optional<DateTime> modificationTime(const fs::path& path, std::error_code& error) {
    const auto fileTime = fs::last_write_time(path, error);
    return error ? std::nullopt : std::optional<DateTime>(toDateTime(fileTime));
}

// An entry that is gone (deleted, or its folder renamed) since it was listed.
bool vanished(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

// ---- Paths and names ----

MediaRepositoryImpl::MediaRepositoryImpl(ISourceFolderRepository& sourceFolderRepository,
                                         IImageProcessingRepository& imageProcessingRepository,
                                         ILogRepository& logRepository, IClock& clock, PatientLocks& patientLocks)
    : _sourceFolderRepository(sourceFolderRepository)
    , _imageProcessing(imageProcessingRepository)
    , _log(logRepository)
    , _clock(clock)
    , _patientLocks(patientLocks) {
    // A folder chosen in the app applies at once to the answers made from memory.
    _sourceFolderChanges = sourceFolderRepository.observeSourceFolderPath(
        inlineExecutor(),
        [this](const ISourceFolderRepository::Path& path) {
            std::lock_guard lock(_sourceFolderMutex);
            _lastSourceFolder = path;
        },
        Observable<ISourceFolderRepository::Path>::Start::changesOnly);
}

MediaRepositoryImpl::~MediaRepositoryImpl() = default;

fs::path MediaRepositoryImpl::_userFolderPath(const std::string& userId) const {
    const auto source = _sourceFolderRepository.getSourceFolderPath();
    {
        std::lock_guard lock(_sourceFolderMutex);
        _lastSourceFolder = source;
    }
    if (!source) {
        throw InvalidStateError("Source folder not configured");
    }
    auto userFolder = PhotoLibraryLayout::userFolder(storagePath(pathFromUtf8(*source)), userId);
    if (!userFolder) {
        throw UserNotFoundError("User folder not found: " + userId);
    }
    return *std::move(userFolder);
}

fs::path MediaRepositoryImpl::_getUserFolder(const std::string& userId) const {
    fs::path userFolder = _userFolderPath(userId);
    if (!isDirectory(userFolder)) {
        throw UserNotFoundError("User folder not found: " + userId);
    }
    return userFolder;
}

fs::path MediaRepositoryImpl::_getPatientFolder(const std::string& userId,
                                                const std::string& patientId) const {
    return _patientFolders.find(_getUserFolder(userId), patientId);
}

std::string MediaRepositoryImpl::_decodeMediaId(const std::string& mediaId) {
    auto decoded = tryDecodeUriComponent(mediaId);
    return decoded ? *std::move(decoded) : mediaId;
}

std::optional<std::string_view> MediaRepositoryImpl::_extractTimestampFromFileName(
    std::string_view fileName) {
    const std::string_view stem = FileNameUtils::stem(fileName);
    const std::size_t underscore = stem.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == stem.size()) {
        return std::nullopt;
    }
    const std::string_view digits = stem.substr(underscore + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return digits;
}

std::optional<DateTime> MediaRepositoryImpl::_extractMediaDateFromFileName(std::string_view fileName) {
    const auto digits = _extractTimestampFromFileName(fileName);
    if (!digits) {
        return std::nullopt;
    }
    std::int64_t milliseconds = 0;
    const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), milliseconds);
    if (error != std::errc() || end != digits->data() + digits->size()) {
        return std::nullopt;  // too many digits for 64 bits
    }
    return DateTime::fromMillisecondsSinceEpoch(milliseconds);  // std::out_of_range beyond the date range
}

DateTime MediaRepositoryImpl::_getMediaDate(std::string_view fileName, const fs::path& photoFile) {
    if (auto date = _extractMediaDateFromFileName(fileName)) {
        return *date;
    }
    return modificationTime(photoFile);
}

std::string MediaRepositoryImpl::_getMimeTypeFromFileName(std::string_view fileName) {
    const std::string_view extension = FileNameUtils::extension(fileName);
    if (const auto type = MimeTypeTable::lookup(extension)) {
        return std::string(*type);
    }
    const std::string lowered = toLowerAscii(extension);
    return lowered == ".jpg" || lowered == ".jpeg" ? "image/jpeg" : "application/octet-stream";
}

// ---- Capture date ----

std::optional<DateTime> MediaRepositoryImpl::_parseExifDateTime(std::string_view text) {
    return CaptureDateParser::parseExifDateTime(text);
}

std::optional<DateTime> MediaRepositoryImpl::_extractDateFromExifFile(const fs::path& photo) {
    try {
        const ExifTags tags = ExifReader::readFromFile(photo);
        for (const std::string_view key : captureDateKeys) {
            const auto tag = tags.find(key);
            if (tag == tags.end() || tag->second.printable.empty()) {
                continue;
            }
            if (auto date = _parseExifDateTime(trimAscii(tag->second.printable))) {
                return date;
            }
        }
    } catch (...) {  // no date rather than a failed upload
    }
    return std::nullopt;
}

// ---- Reading ----

std::vector<MediaEntity> MediaRepositoryImpl::listMedia(const std::string& userId,
                                                        const std::string& patientId) {
    return logFailure(_log, logPrefix, "listMedia", [&] {
        std::vector<MediaEntity> media;
        const fs::path mediasFolder =
            PhotoLibraryLayout::subfolder(_getPatientFolder(userId, patientId), PatientSubfolder::medias);
        if (!isDirectory(mediasFolder)) {
            return media;
        }
        // A photo deleted (or its patient folder renamed) between the folder's listing and the look at
        // the photo is simply no longer there: it is skipped, not an error.
        std::error_code error;
        for (const FolderEntry& entry : listFolder(mediasFolder, error)) {
            std::string name = utf8Of(entry.path.filename());
            if (!entry.isFile || !PhotoLibraryLayout::isPhotoFileName(name)) {
                continue;
            }
            std::error_code statError;
            const std::uintmax_t size = fs::file_size(entry.path, statError);
            auto date = _extractMediaDateFromFileName(name);
            if (!statError && !date) {
                date = modificationTime(entry.path, statError);
            }
            if (statError) {
                if (vanished(statError)) {
                    continue;
                }
                throw fs::filesystem_error("Cannot read file", entry.path, statError);
            }
            media.push_back(MediaEntity{
                .id = std::move(name),
                .mimeType = "image/jpeg",
                .size = static_cast<std::int64_t>(size),
                .mediaDate = *date,
            });
        }
        if (error && !vanished(error)) {
            throw fs::filesystem_error("Cannot list folder", mediasFolder, error);
        }
        std::stable_sort(media.begin(), media.end(), [](const MediaEntity& a, const MediaEntity& b) {
            return a.mediaDate > b.mediaDate;
        });
        return media;
    });
}

std::optional<OpenFile> MediaRepositoryImpl::getRaw(const std::string& userId, const std::string& patientId,
                                                    const std::string& mediaId) {
    return logFailure(_log, logPrefix, "getRaw", [&]() -> std::optional<OpenFile> {
        const std::string name = _decodeMediaId(mediaId);
        const fs::path patientFolder = _getPatientFolder(userId, patientId);
        if (!PhotoLibraryLayout::namesOneFile(name)) {
            return std::nullopt;
        }
        return OpenFile::openRegular(PhotoLibraryLayout::photoPath(patientFolder, name));
    });
}

fs::path MediaRepositoryImpl::_derivedFilePath(const fs::path& patientFolder, const std::string& photoName,
                                               DerivedFile kind) {
    return kind == DerivedFile::thumbnail ? PhotoLibraryLayout::thumbnailPath(patientFolder, photoName)
                                          : PhotoLibraryLayout::previewPath(patientFolder, photoName);
}

std::optional<std::string> MediaRepositoryImpl::derivedFileFromMemory(const std::string& userId,
                                                                      const std::string& patientId,
                                                                      const std::string& mediaId, DerivedFile kind,
                                                                      std::uint64_t maxBytes) noexcept {
    try {
        std::optional<std::string> source;
        {
            std::lock_guard lock(_sourceFolderMutex);
            source = _lastSourceFolder;
        }
        const std::string name = _decodeMediaId(mediaId);
        const auto userFolder =
            source ? PhotoLibraryLayout::userFolder(storagePath(pathFromUtf8(*source)), userId) : std::nullopt;
        if (!userFolder || !PhotoLibraryLayout::namesOneFile(name)) {
            return std::nullopt;
        }
        const auto folder = _patientFolders.remembered(*userFolder, patientId);
        if (!folder) {
            return std::nullopt;
        }
        auto bytes = OpenFile::readIfInMemory(_derivedFilePath(*folder, name, kind), maxBytes);
        if (bytes && (OpenFile::isRegularFileInMemory(PhotoLibraryLayout::photoPath(*folder, name)) ||
                      OpenFile::isRegularFileInMemory(PhotoLibraryLayout::editedPath(*folder, name)))) {
            return bytes;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<OpenFile> MediaRepositoryImpl::_getDerivedFile(const std::string& userId,
                                                             const std::string& patientId,
                                                             const std::string& mediaId, DerivedFile kind) {
    const std::string name = _decodeMediaId(mediaId);
    // The photo as uploaded first: most photos have no edited version, so one check mostly does.
    const auto photoIsThere = [&name](const fs::path& patientFolder) {
        return isRegularFile(PhotoLibraryLayout::photoPath(patientFolder, name)) ||
               isRegularFile(PhotoLibraryLayout::editedPath(patientFolder, name));
    };
    const auto derivedFile = [&](const fs::path& patientFolder) {
        // A missing thumb or preview folder, or one that is not a folder, gives none when opening.
        return OpenFile::openRegular(_derivedFilePath(patientFolder, name, kind));
    };
    // Most requests are for a patient whose folder was found before: the file opened inside it shows that
    // the user's and the patient's folders are still there, so they need no look of their own.
    if (PhotoLibraryLayout::namesOneFile(name)) {
        if (const auto folder = _patientFolders.remembered(_userFolderPath(userId), patientId)) {
            if (auto file = derivedFile(*folder); file && photoIsThere(*folder)) {
                return file;
            }
        }
    }
    const fs::path patientFolder = _getPatientFolder(userId, patientId);
    if (!PhotoLibraryLayout::namesOneFile(name) || !photoIsThere(patientFolder)) {
        return std::nullopt;
    }
    return derivedFile(patientFolder);
}

std::optional<OpenFile> MediaRepositoryImpl::getThumbnail(const std::string& userId,
                                                          const std::string& patientId,
                                                          const std::string& mediaId) {
    return logFailure(_log, logPrefix, "getThumbnail",
                      [&] { return _getDerivedFile(userId, patientId, mediaId, DerivedFile::thumbnail); });
}

std::optional<OpenFile> MediaRepositoryImpl::getPreview(const std::string& userId,
                                                        const std::string& patientId,
                                                        const std::string& mediaId) {
    return logFailure(_log, logPrefix, "getPreview",
                      [&] { return _getDerivedFile(userId, patientId, mediaId, DerivedFile::preview); });
}

void MediaRepositoryImpl::deleteMedia(const std::string& userId, const std::string& patientId,
                                      const std::string& mediaId) {
    logFailure(_log, logPrefix, "deleteMedia", [&] {
        const std::string name = _decodeMediaId(mediaId);
        const fs::path userFolder = _getUserFolder(userId);
        // Not while the patient folder is renamed: the photo would be looked for where it no longer is.
        const auto patientLock = _patientLocks.forWriting(userFolder, patientId);
        // Nor while the photo's files are being written (its upload, an edit, its thumbnail and preview):
        // they would be written after the delete and outlive it.
        const auto photoLock = _patientLocks.forPhoto(userFolder, patientId, name);
        const fs::path patientFolder = _patientFolders.find(userFolder, patientId);
        const fs::path photo = PhotoLibraryLayout::photoPath(patientFolder, name);
        if (!PhotoLibraryLayout::namesOneFile(name) || !isRegularFile(photo)) {
            return;
        }
        removeFile(photo);
        // The edited version stays: it is only ever removed with the patient folder.
        for (const fs::path& derived : {PhotoLibraryLayout::thumbnailPath(patientFolder, name),
                                        PhotoLibraryLayout::previewPath(patientFolder, name)}) {
            if (isRegularFile(derived)) {
                removeFile(derived);
            }
        }
    });
}

// ---- Writing ----

void MediaRepositoryImpl::_generateDerivedFiles(const fs::path& photo, std::string_view failureMessage) noexcept {
    try {
        _imageProcessing.generateThumbnailAndPreview(std::nullopt, utf8Of(photo));
    } catch (...) {
        _log.logException(std::string(logPrefix) + std::string(failureMessage), std::current_exception());
    }
}

StagedFile MediaRepositoryImpl::stageUpload(const std::string& userId) {
    // Beside the patient folders, on the same file system: storing the photo is then a rename.
    return StagedFile(_getUserFolder(userId), "upload");
}

MediaRepositoryImpl::StoredName MediaRepositoryImpl::_storedName(std::string_view clientFileName,
                                                                 const std::string& mimeType,
                                                                 const DateTime& captureDate) {
    // Directories in the client's name are dropped; letter case and spaces stay. What Windows would refuse
    // is changed on every system, for the source folder to move between systems whole: trailing dots and
    // spaces go (as Windows drops them), refused characters become "_", and a device name ("NUL.tar.jpg")
    // gets "_" after the device's letters.
    const std::string_view clientName =
        PortableNames::withoutTrailingDotsAndSpaces(FileNameUtils::fileName(clientFileName));
    const std::string stem = PortableNames::replaceRefusedCharacters(FileNameUtils::stem(clientName));
    std::string extension = PortableNames::replaceRefusedCharacters(FileNameUtils::extension(clientName));
    if (extension.empty()) {
        extension = SupportedMediaExtensions::getExtensionFromMimeType(mimeType);
    }
    const std::string dateSuffix = "_" + std::to_string(captureDate.millisecondsSinceEpoch());
    const std::size_t taken = dateSuffix.size() + extension.size();
    // Only a name with a dot can start with a device name (without one, the device's letters would run into
    // the date), so the "_" goes into the name, before the date.
    std::string name = PortableNames::avoidDeviceName(stem + dateSuffix + extension);
    name.resize(name.size() - taken);
    // A long name is shortened (never in the middle of a character) so that every name written for the
    // photo fits the file system. A cut that takes the added "_" also takes the dot after it.
    constexpr std::size_t maxBytes = PhotoLibraryLayout::maxPhotoFileNameBytes;
    if (taken >= maxBytes) {
        throw InvalidArgumentError("originalFileName is not a usable file name");
    }
    name.resize(cutUtf8(name, maxBytes - taken).size());
    return StoredName{name + "_", extension, name + dateSuffix + extension};
}

MediaEntity MediaRepositoryImpl::uploadMedia(const std::string& userId, const std::string& patientId,
                                             UploadedFile upload, const std::string& mimeType,
                                             const std::string& originalFileName) {
    return logFailure(_log, logPrefix, "uploadMedia", [&] {
        if (!SupportedMediaExtensions::isMimeTypeSupported(mimeType)) {
            std::string supported;
            for (const std::string_view type : SupportedMediaExtensions::supportedMimeTypes) {
                supported += (supported.empty() ? "" : ", ") + std::string(type);
            }
            throw InvalidArgumentError("Unsupported mime type: " + mimeType +
                                       ". Supported mime types: " + supported);
        }
        if (originalFileName.empty()) {
            throw InvalidArgumentError("originalFileName is required and cannot be empty");
        }

        // The patient folder stays where it is, with its name, until the photo and its thumbnail and
        // preview are written: a rename or a delete of the patient waits.
        const fs::path userFolder = _getUserFolder(userId);
        const auto patientLock = _patientLocks.forWriting(userFolder, patientId);
        const fs::path mediasFolder = PhotoLibraryLayout::subfolder(
            _patientFolders.find(userFolder, patientId), PatientSubfolder::medias);
        createFolderLevel(mediasFolder);

        StagedFile& staged = upload.file();
        const DateTime now = _clock.now();
        DateTime captureDate = _extractDateFromExifFile(staged.path()).value_or(now);
        if (captureDate < DateTime::local({.year = 2000, .month = 1, .day = 1}) ||
            captureDate > now.plusMicroseconds(24LL * 3600 * 1'000'000)) {
            captureDate = now;
        }
        const StoredName stored = _storedName(originalFileName, mimeType, captureDate);
        const std::string& fileName = stored.fileName;
        // A delete of the photo waits until its thumbnail and preview are written, and removes them too.
        const auto photoLock = _patientLocks.forPhoto(userFolder, patientId, fileName);

        // The same photo again: any stored file of this name and extension, whatever its date.
        for (const FolderEntry& entry : listFolder(mediasFolder)) {
            const std::string existing = utf8Of(entry.path.filename());
            if (entry.isFile && !TemporaryNames::isTemporary(existing) && existing.starts_with(stored.namePrefix) &&
                existing.ends_with(stored.extension)) {
                throw MediaAlreadyExistsException(existing);
            }
        }

        const std::uint64_t size = staged.size();
        const fs::path photo = mediasFolder / pathFromUtf8(fileName);
        try {
            staged.publish(photo, StagedFile::Target::mustNotExist);
        } catch (const fs::filesystem_error& error) {
            if (error.code() == std::errc::file_exists) {  // a concurrent upload of the same photo won
                throw MediaAlreadyExistsException(fileName);
            }
            throw;
        }

        _generateDerivedFiles(photo, "Error generating thumbnail/preview, continuing anyway");

        return MediaEntity{
            .id = fileName,
            .mimeType = mimeType,
            .size = static_cast<std::int64_t>(size),
            .mediaDate = captureDate,
        };
    });
}

MediaEntity MediaRepositoryImpl::uploadEditedMedia(const std::string& userId, const std::string& patientId,
                                                   const std::string& mediaId, UploadedFile upload) {
    return logFailure(_log, logPrefix, "uploadEditedMedia", [&] {
        const std::string name = _decodeMediaId(mediaId);
        const fs::path userFolder = _getUserFolder(userId);
        const auto patientLock = _patientLocks.forWriting(userFolder, patientId);
        // The photo stays until the edit, its thumbnail and preview are written (a delete waits).
        const auto photoLock = _patientLocks.forPhoto(userFolder, patientId, name);
        const fs::path patientFolder = _patientFolders.find(userFolder, patientId);
        const fs::path photo = PhotoLibraryLayout::photoPath(patientFolder, name);
        if (!PhotoLibraryLayout::namesOneFile(name) || !isRegularFile(photo)) {
            throw MediaNotFoundError("Media file not found: " + name);
        }
        // Read before anything is written, so that a name that cannot be dated fails the edit cleanly.
        const DateTime mediaDate = _getMediaDate(name, photo);

        const fs::path edited = PhotoLibraryLayout::editedPath(patientFolder, name);
        createFolderLevel(edited.parent_path());
        StagedFile& staged = upload.file();
        const std::uint64_t size = staged.size();
        staged.publish(edited, StagedFile::Target::replaceExisting);

        _generateDerivedFiles(edited, "Error generating thumbnail/preview for edited image, continuing anyway");

        return MediaEntity{
            .id = name,
            .mimeType = _getMimeTypeFromFileName(name),
            .size = static_cast<std::int64_t>(size),
            .mediaDate = mediaDate,
        };
    });
}

}  // namespace quorvel
