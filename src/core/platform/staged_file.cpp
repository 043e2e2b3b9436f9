/*
 * Writes files under a temporary name and gives them their final name in one rename, so a reader
 * of the target does not meet half-written content. A StagedFile owns its temporary file until
 * publish succeeds; one that is dropped earlier discards it. Moving hands over path, handle and
 * size together and leaves the source empty. writeFileAtomically shows the whole sequence: create,
 * append, publish.
 */
#include "src/core/platform/staged_file.hpp"

#include <system_error>
#include <utility>

#include "imaging_basics/files/temporary_name.hpp"
#include "src/core/platform/folder_rename.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/core/util/uuid.hpp"

namespace quorvel {

namespace fs = std::filesystem;

// The random tag keeps names made from the same hint apart.
fs::path temporaryPath(const fs::path& folder, std::string_view nameHint, std::size_t reservedBytes) {
    const std::string random = generateUuidV4().substr(0, imaging_basics::temporaryNameTagUnits);
    return folder / imaging_basics::temporaryFileName(nameHint, random, reservedBytes);
}

StagedFile::~StagedFile() {
    _discard();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : _path(std::move(other._path))
    , _file(std::exchange(other._file, noNativeFileHandle))
    , _size(std::exchange(other._size, 0)) {
    // A moved-from path has no guaranteed content, so it is cleared explicitly; the source must no
    // longer refer to a file it gave away.
    other._path.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is given up first, as its path and handle are about to be
        // overwritten.
        _discard();
        _path = std::move(other._path);
        other._path.clear();
        _file = std::exchange(other._file, noNativeFileHandle);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void StagedFile::publish(const fs::path& target, Target mode, Durability durability) {
    // The handle doubles as the state: a file that was moved from has none and cannot be
    // published.
    if (_file == noNativeFileHandle) {
        throw fs::filesystem_error("Cannot publish file", _path,
                                   std::make_error_code(std::errc::bad_file_descriptor));
    }
    _flushAndClose();
    std::error_code renameError;
    try {
        if (mode == Target::replaceExisting) {
            renameReplacing(_path, target);
        } else {
            renameWithoutReplacing(_path, target);
        }
    } catch (const fs::filesystem_error& error) {
        renameError = error.code();
        // Only a rename across file systems has a fallback. Other failures go to the caller with
        // the path still set, so this object still owns the temporary file.
        if (renameError != std::errc::cross_device_link) {
            throw;
        }
    }
    if (renameError == std::errc::cross_device_link) {
        // Another file system: copy into a staged file beside the target, then publish that one.
        StagedFile copy(target.parent_path(), utf8Of(target.filename()));
        std::error_code copyError;
        // Overwriting is needed because the new staged file already occupies its temporary name.
        fs::copy_file(_path, copy._path, fs::copy_options::overwrite_existing, copyError);
        if (copyError) {
            throw fs::filesystem_error("Cannot copy file", _path, copy._path, copyError);
        }
        copy._size = _size;
        // The copy lies in the target's own folder, so this second publish normally renames within
        // one file system. It applies the same mode and durability.
        copy.publish(target, mode, durability);
        _discard();
        return;
    }
    // The temporary name no longer exists after the rename, so this object lets go of it.
    _path.clear();
    _size = 0;
    // The new name is an entry of the folder, which syncing the file's content does not cover.
    if (durability == Durability::contentAndName) {
        syncFolder(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    }
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, StagedFile::Target mode,
                         Durability durability) {
    // A bare name such as "a.txt" has an empty parent, which stands for the current folder.
    // Staging beside the target keeps the rename on one file system.
    StagedFile file(path.parent_path().empty() ? fs::path(".") : path.parent_path(), utf8Of(path.filename()));
    file.append(bytes);
    file.publish(path, mode, durability);
}

}  // namespace quorvel
