#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel {

// Writes bytes to a temporary file beside path (".<name>.<random>.tmp", so no listing shows it), flushes
// it to disk and renames it over path. Either path holds the complete new content or it is unchanged; the
// temporary file never stays behind. The folder must exist. Throws std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same, but never over an existing entry: when path is taken (by a concurrent writer, say) it throws
// std::filesystem::filesystem_error with std::errc::file_exists, leaves that entry as it is and removes
// the temporary file. Publishing uses renameWithoutReplacing (src/core/util/folder_rename.hpp).
void writeNewFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A temporary name for path in the same folder: ".<name>.<random>.tmp".
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

}  // namespace quorvel
