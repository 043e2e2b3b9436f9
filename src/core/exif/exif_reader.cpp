#include "src/core/exif/exif_reader.hpp"

#include "src/core/platform/open_file.hpp"

namespace quorvel {

namespace {

// The metadata segments of a JPEG sit before its image data; a file whose metadata lies further in than
// this is not worth reading.
constexpr std::size_t maxMetadataPrefix = 4 * 1024 * 1024;

}  // namespace

ExifTags ExifReader::readFromBytes(std::string_view bytes) noexcept {
    try {
        return imaging_basics::readExifTags(bytes);
    } catch (...) {  // out of memory: no tags rather than a failure
        return {};
    }
}

ExifTags ExifReader::readFromFile(const std::filesystem::path& path) noexcept {
    try {
        // Opened without waiting (a FIFO named like a photo is turned away), and read only as far as the
        // metadata of a JPEG goes: its segments come before the image data.
        const auto file = OpenFile::openRegular(path);
        return file ? readFromBytes(file->readFirst(maxMetadataPrefix)) : ExifTags();
    } catch (...) {
        return {};
    }
}

}  // namespace quorvel
