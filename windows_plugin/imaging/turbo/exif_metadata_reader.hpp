#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/turbo/file_bytes.hpp"

namespace pixmill::imaging {

// The TIFF data of the EXIF block of a JPEG file (its APP1 segment starting "Exif\0\0"), when it has one.
// Markers are walked up to the start of the image data; every length is checked against the file.
std::optional<std::span<const std::uint8_t>> findExifTiff(std::span<const std::uint8_t> jpeg);

// The same search in the first bytes of a file: found (tiff set), absent, or not decided within these
// bytes (the markers go on past their end), when more of the file has to be read.
enum class ExifSearch { found, absent, beyondEnd };
ExifSearch searchExifTiff(std::span<const std::uint8_t> head, std::span<const std::uint8_t>& tiff);

// Answers metadata queries from the EXIF block of a JPEG file (see IMetadataQueryReader). Every offset and
// count in the block is checked, so a damaged block answers hr::propertyNotFound rather than reading
// outside the file.
class ExifMetadataReader final : public IMetadataQueryReader {
  public:
    // file keeps the bytes alive; tiff (inside them) may be empty when the file has no EXIF block.
    ExifMetadataReader(std::shared_ptr<const FileBytes> file, std::span<const std::uint8_t> tiff)
        : _file(std::move(file)), _tiff(tiff) {}

    HRESULT getMetadataByName(std::string_view query, PropVariant& value) override;

    // Tag of IFD0 in the TIFF data, or hr::propertyNotFound.
    static HRESULT readIfd0Tag(std::span<const std::uint8_t> tiff, std::uint16_t tag, PropVariant& value);

  private:
    std::shared_ptr<const FileBytes> _file;
    std::span<const std::uint8_t> _tiff;
};

}  // namespace pixmill::imaging
