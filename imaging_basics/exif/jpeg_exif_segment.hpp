#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace imaging_basics {

// Where the EXIF block of a JPEG file lies: the TIFF structure inside its first APP1 segment that starts
// "Exif\0\0". Only the markers before the image data are walked (EXIF comes right after the start of the
// file); every length is checked against the bytes given.
enum class ExifSearch {
    found,      // tiff is the whole block
    absent,     // the file has no EXIF block (or is no JPEG, or its markers are damaged)
    beyondEnd,  // not decided within these bytes: the markers go on past their end
};

struct ExifSegment {
    ExifSearch search{ExifSearch::absent};
    // found: the TIFF structure. beyondEnd: the part of the TIFF structure present when the bytes end
    // inside the EXIF segment itself (a file cut short, or only its first bytes read), else empty.
    std::span<const std::uint8_t> tiff;
};

// Searches the first bytes of a JPEG file (or all of it).
ExifSegment searchExifSegment(std::span<const std::uint8_t> head);

// The TIFF structure of a whole JPEG file's EXIF block, when it has a complete one.
std::optional<std::span<const std::uint8_t>> findExifTiff(std::span<const std::uint8_t> jpeg);

}  // namespace imaging_basics
