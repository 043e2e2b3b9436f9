#pragma once

#include <cstddef>
#include <filesystem>

#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

// Removes the temporary files (TemporaryNames) that a process ended mid-write (a crash, a power cut,
// kill -9) left in the places the store writes to (PhotoLibraryScanner::foldersWrittenTo): user folders
// (uploads being received), patient folders, and their medias, edited, thumb and preview folders. Only files
// last changed before `before` are taken, so the writes of the running process are never touched. Each
// removal is logged; a folder that cannot be read is skipped. Gives the number of files removed.
std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& sourceFolder,
                                         std::filesystem::file_time_type before, ILogRepository& log);

}  // namespace quorvel
