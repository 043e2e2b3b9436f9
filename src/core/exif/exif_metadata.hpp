#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <exiv2/exif.hpp>

namespace quorvel {

// The EXIF side of the metadata library (exiv2), behind a small surface: reading that never throws and
// keeps what it could read, and writing EXIF data into an encoded JPEG. The library is set up once, on
// first use: made safe for use from several threads, its console messages muted.
class ExifMetadata {
  public:
    // The EXIF data of an image file held in memory; empty when there is none or none could be read.
    static Exiv2::ExifData readFromBytes(std::string_view bytes) noexcept;
    // The same for a file, read from disk: its first 4 MiB, where a JPEG keeps its metadata. Anything but
    // a regular file (a FIFO, a device) has none, and is never waited on.
    static Exiv2::ExifData readFromFile(const std::filesystem::path& path) noexcept;

    // The JPEG with exifData written into its APP1 segment. Throws when the metadata cannot be written
    // (for instance when it does not fit in one segment).
    static std::string writeIntoJpeg(std::string_view jpeg, const Exiv2::ExifData& exifData);
};

}  // namespace quorvel
