#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging_basics/exif/exif_directories.hpp"

namespace imaging_basics {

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
//   "Image"      IFD0, the main image ("Image Make", "Image Orientation", "Image DateTime")
//   "EXIF"       the Exif directory ("EXIF DateTimeOriginal")
//   "Thumbnail"  IFD1, the embedded thumbnail's directory ("Thumbnail Orientation")
// A tag has its standard name in whichever directory it is found (exifTagName): DateTime (0x0132) found
// in the Exif directory is "EXIF DateTime", DateTimeOriginal (0x9003) found in IFD0 is
// "Image DateTimeOriginal"; a tag without a name is keyed by its number ("EXIF 0xabcd"). When a key
// occurs twice, the first occurrence wins. Entries that cannot be read (see ExifDirectories) are left out.
using ExifTags = std::map<std::string, ExifTag, std::less<>>;

ExifTags exifTagsOf(const ExifDirectories& directories);

// The tags of a JPEG file's EXIF block, from the file's bytes or its first bytes. A block cut short (a
// file truncated inside it) gives the tags of the part present; no block, or bytes that are no JPEG, give
// none. Never throws but std::bad_alloc; safe on any bytes.
ExifTags readExifTags(std::span<const std::uint8_t> jpeg);
ExifTags readExifTags(std::string_view jpeg);

}  // namespace imaging_basics
