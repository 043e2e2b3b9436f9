#pragma once

#include <string>
#include <string_view>

#include <exiv2/exif.hpp>

namespace quorvel {

// What only the metadata library (exiv2) does for the in-process resizer: carrying a photo's EXIF data
// into the JPEG made from it. Reading the tags themselves (dates, maker, orientation) is the portable EXIF
// reader's (src/core/exif/exif_reader.hpp). The library is set up once, on first use: made safe for use
// from several threads, its console messages muted.
class ExifMetadata {
  public:
    // The EXIF data of a JPEG held in memory, to be written into another; empty when there is none or
    // none could be read. Never throws.
    static Exiv2::ExifData readFromBytes(std::string_view bytes) noexcept;

    // The JPEG with exifData written into its APP1 segment. Throws when the metadata cannot be written
    // (for instance when it does not fit in one segment).
    static std::string writeIntoJpeg(std::string_view jpeg, const Exiv2::ExifData& exifData);
};

}  // namespace quorvel
