/*
 * Turns a JPEG's bytes into a map of tags: the segment search finds the TIFF block,
 * ExifDirectories splits it into entries, and each readable entry is stored under its directory
 * and tag name.
 */
#include "imaging_basics/exif/exif_tags.hpp"

#include "imaging_basics/exif/exif_tag_names.hpp"
#include "imaging_basics/exif/jpeg_exif_segment.hpp"

namespace imaging_basics {

namespace {

std::string_view directoryName(ExifDirectory directory) {
    switch (directory) {
        case ExifDirectory::image:
            return "Image";
        case ExifDirectory::exif:
            return "EXIF";
        case ExifDirectory::thumbnail:
            return "Thumbnail";
    }
    return "Image";
}

}  // namespace

ExifTags exifTagsOf(const ExifDirectories& directories) {
    ExifTags tags;
    for (const ExifEntry& entry : directories.entries()) {
        // Skipped before the key is taken, so a later readable entry of the same tag can still
        // fill it.
        if (!entry.readable()) {
            continue;
        }
        std::string key = std::string(directoryName(entry.directory)) + " " + exifTagName(entry.tag);
        if (!tags.contains(key)) {
            tags.emplace(std::move(key), ExifTag{directories.printable(entry), directories.integers(entry)});
        }
    }
    return tags;
}

ExifTags readExifTags(std::span<const std::uint8_t> jpeg) {
    const ExifSegment segment = searchExifSegment(jpeg);
    // Tests the bytes and not the search result, since a block cut short is reported as beyondEnd
    // but still carries its first part.
    if (segment.tiff.empty()) {
        return {};
    }
    return exifTagsOf(ExifDirectories(segment.tiff));
}

ExifTags readExifTags(std::string_view jpeg) {
    return readExifTags(std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
}

}  // namespace imaging_basics
