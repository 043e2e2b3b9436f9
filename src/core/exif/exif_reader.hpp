#pragma once

#include <filesystem>
#include <string_view>

#include "imaging_basics/exif/exif_tags.hpp"

namespace quorvel {

// One EXIF tag as read from a photo, and the tags of a photo by key ("Image Make", "Image Orientation",
// "EXIF DateTimeOriginal"): see imaging_basics/exif/exif_tags.hpp, the one EXIF reader of the application
// and the native plugin.
using ExifTag = imaging_basics::ExifTag;
using ExifTags = imaging_basics::ExifTags;

// Reads the EXIF tags of a JPEG photo: those of its main image (IFD0), of its Exif directory and of its
// embedded thumbnail's directory (IFD1). Never throws: broken metadata (truncated, wrong counts, loops,
// offsets out of range) yields the tags that could be read, possibly none; so do bytes that are no JPEG.
// Safe to call from several threads at once.
class ExifReader {
  public:
    static ExifTags readFromBytes(std::string_view bytes) noexcept;
    // The same for a file, read from disk: its first 4 MiB, where a JPEG keeps its metadata. Anything but
    // a regular file (a FIFO, a device) has none, and is never waited on.
    static ExifTags readFromFile(const std::filesystem::path& path) noexcept;
};

}  // namespace quorvel
