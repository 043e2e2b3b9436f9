#pragma once

#include <memory>
#include <span>

#include "imaging_basics/exif/exif_directories.hpp"
#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/turbo/file_bytes.hpp"

namespace pixmill::imaging {

// Answers metadata queries from the EXIF block of a JPEG file (see IMetadataQueryReader), read with the
// imaging basics' EXIF reader, which checks every offset and count in the block: a damaged block answers
// hr::propertyNotFound rather than reading outside the file.
class ExifMetadataReader final : public IMetadataQueryReader {
  public:
    // file keeps the bytes alive; tiff (inside them) may be empty when the file has no EXIF block.
    ExifMetadataReader(std::shared_ptr<const FileBytes> file, std::span<const std::uint8_t> tiff)
        : _file(std::move(file)), _directories(tiff) {}

    HRESULT getMetadataByName(std::string_view query, PropVariant& value) override;

  private:
    std::shared_ptr<const FileBytes> _file;
    imaging_basics::ExifDirectories _directories;
};

}  // namespace pixmill::imaging
