#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel {

// Writes bytes to a temporary file beside path (".<name>.<random>.tmp", so no listing shows it), flushes
// it to disk and renames it over path. Either path holds the complete new content or it is unchanged; the
// temporary file never stays behind. The folder must exist. Throws std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A temporary name for path in the same folder: ".<name>.<random>.tmp".
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

}  // namespace quorvel
