#pragma once

#include <filesystem>

namespace quorvel {

// Gives the entry at `from` the path `to` in one step, but never over an existing entry: where `to` is
// taken (by anything, an empty folder included) it throws std::filesystem::filesystem_error with
// std::errc::file_exists and changes nothing. A plain rename would silently replace an empty folder.
void renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file at `from` the path `to` in one step, replacing the file there if any (what was open there
// stays readable through its handles). Across file systems it throws with std::errc::cross_device_link
// and changes nothing. Throws std::filesystem::filesystem_error ("Cannot rename").
void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quorvel
