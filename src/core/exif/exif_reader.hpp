#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One EXIF tag as read from a photo.
struct ExifTag {
    // The tag's text: for ASCII tags the characters up to the first NUL; for other types the plain text
    // of the values (numbers separated by spaces, rationals as n/d).
    std::string printable;
    // The values of integer-typed tags (BYTE, SHORT, LONG and their signed forms); empty for any other
    // type (ASCII, RATIONAL, UNDEFINED, ...).
    std::vector<std::int64_t> values;

    bool operator==(const ExifTag&) const = default;
};

// Tags keyed by directory name, one space and tag name:
//   "Image"            IFD0, the main image ("Image Make", "Image Orientation", "Image DateTime")
//   "EXIF"             the Exif sub-directory ("EXIF DateTimeOriginal")
//   "Thumbnail"        IFD1, the embedded thumbnail's directory ("Thumbnail Orientation")
//   "GPS", "Interoperability", "MakerNote" (maker-specific tags, when the maker note is understood)
// A tag outside its directory's usual table keeps the standard name it has elsewhere: DateTime (0x0132)
// found in the Exif directory is "EXIF DateTime", DateTimeOriginal (0x9003) found in IFD0 is
// "Image DateTimeOriginal". A tag that no table names is keyed by its number ("EXIF 0xabcd"). When a
// key occurs twice, the first occurrence wins.
using ExifTags = std::map<std::string, ExifTag, std::less<>>;

// Reads the EXIF tags of a photo (JPEG, and the other formats the metadata library knows). Never throws:
// broken metadata (truncated, wrong counts, loops, offsets out of range) yields the tags that could be
// read, possibly none. Safe to call from several threads at once. The metadata library's own warnings are
// muted.
class ExifReader {
  public:
    static ExifTags readFromBytes(std::string_view bytes) noexcept;
    static ExifTags readFromFile(const std::filesystem::path& path) noexcept;
};

}  // namespace quorvel
