#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "src/core/platform/native_file_handle.hpp"

namespace quorvel {

// How far a published file is made to survive a power cut.
enum class Durability {
    // The content reaches the disk before the file gets its name, so the name never shows a torn or empty
    // file; the name itself may be lost with the power (files that can be made again: thumbnails).
    content,
    // The content, and then the folder that holds the new name: once publish() returns, the file is there
    // after a power cut (photos, edited versions, patient information).
    contentAndName,
};

// A file written under a temporary name and published under its real name in one step once complete:
// the real name shows nothing, or the complete old content, until publish() gives it the complete new
// one. Temporary names are ".<hint>.<random>.tmp" (hidden from every listing of the store). A staged file
// that is not published is removed when the object goes away, so no failure leaves it behind.
//
// Not for several threads at once. Throws std::filesystem::filesystem_error. The publishing steps are
// written once (staged_file.cpp); creating, writing, flushing and removing the file are the system's
// (posix/staged_file.cpp).
class StagedFile {
  public:
    // Creates the temporary file in folder, which must exist. nameHint (usually the final name) only
    // makes the temporary name readable; a long hint is cut so that the name fits the file system.
    StagedFile(const std::filesystem::path& folder, std::string_view nameHint);
    ~StagedFile();

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void append(std::string_view bytes);

    [[nodiscard]] std::uint64_t size() const noexcept { return _size; }
    // The temporary file, for reading what was written so far.
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return _path; }

    enum class Target { replaceExisting, mustNotExist };

    // Gives the content the name target (in any folder of the same file system; across file systems it
    // is copied). With mustNotExist, an existing target (a concurrent writer, say) makes it throw with
    // std::errc::file_exists and changes nothing. After it returns the object is empty.
    void publish(const std::filesystem::path& target, Target mode,
                 Durability durability = Durability::contentAndName);

  private:
    // The content on the disk (not only in the system's cache), then the file closed.
    void _flushAndClose();
    // Closes and removes the file, if any; failures are ignored.
    void _discard() noexcept;

    std::filesystem::path _path;
    NativeFileHandle _file{noNativeFileHandle};
    std::uint64_t _size{0};
};

// A fresh temporary name in folder, as StagedFile uses: ".<nameHint>.<random>.tmp", the hint cut so that the
// name fits the file system with reservedBytes to spare (for a writer that adds its own temporary name to
// it). Nothing is created.
std::filesystem::path temporaryPath(const std::filesystem::path& folder, std::string_view nameHint,
                                    std::size_t reservedBytes = 0);

// Writes bytes as the file path through a staged file in the same folder (which must exist).
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         StagedFile::Target mode = StagedFile::Target::replaceExisting,
                         Durability durability = Durability::contentAndName);

// Makes the entries of a folder survive a power cut (on POSIX an fsync of the folder). A file system that
// cannot do so (some network shares) is taken as it is. Throws on failure.
void syncFolder(const std::filesystem::path& folder);

// Creates folder, the last level only: its parent must exist (nothing above it is ever made again, so a
// patient folder renamed or deleted meanwhile is not brought back). A folder already there is fine.
void createFolderLevel(const std::filesystem::path& folder);

}  // namespace quorvel
