#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace imaging_basics {

// The longest file name the usual file systems take, in units of the system's paths: 255 bytes (ext4,
// XFS, APFS), 255 UTF-16 units (NTFS).
inline constexpr std::size_t maxFileNameUnits = 255;

// The random tag of a temporary name, and all that a temporary name adds to the name it stands for:
// "." before it, then "." + tag + ".tmp".
inline constexpr std::size_t temporaryNameTagUnits = 8;
inline constexpr std::size_t temporaryNameExtraUnits = 1 + 1 + temporaryNameTagUnits + 4;

// The hidden name a file is written under, in its own folder, before it is renamed into place:
// ".<name>.<tag>.tmp" (every listing of the source folder leaves such names out). tag is
// temporaryNameTagUnits random characters (letters or digits) that keep two writers apart. A long name is
// shortened, never in the middle of a character (a UTF-8 sequence; on Windows a UTF-16 surrogate pair),
// so that the temporary name fits maxFileNameUnits with reservedUnits to spare (for a writer that adds a
// temporary name of its own to it).
std::filesystem::path temporaryFileName(const std::filesystem::path& name, std::string_view tag,
                                        std::size_t reservedUnits = 0);

// The same for a name given as UTF-8 text.
std::filesystem::path temporaryFileName(std::string_view utf8Name, std::string_view tag,
                                        std::size_t reservedUnits = 0);

}  // namespace imaging_basics
