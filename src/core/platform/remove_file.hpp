#pragma once

#include <filesystem>

namespace quorvel {

// Removes the file at path; never a folder, even an empty one (it throws then and changes nothing). A file
// already gone is fine. Other failures throw std::filesystem::filesystem_error ("Cannot delete file").
void removeFile(const std::filesystem::path& path);

}  // namespace quorvel
