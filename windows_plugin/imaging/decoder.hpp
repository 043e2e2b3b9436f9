#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "windows_plugin/imaging/bitmap_source.hpp"
#include "windows_plugin/imaging/prop_variant.hpp"

namespace pixmill::imaging {

// Reads metadata of a decoded frame by query path. Supported: "/app1/ifd/{ushort=N}", tag N of the main
// image directory (IFD0) of the EXIF block. Text comes as std::string (up to its first NUL), a single
// SHORT as std::uint16_t, a single LONG as std::uint32_t, a single BYTE as std::uint8_t, anything else as
// raw bytes. A missing tag or block, or another query, is hr::propertyNotFound.
class IMetadataQueryReader {
  public:
    virtual ~IMetadataQueryReader() = default;
    virtual HRESULT getMetadataByName(std::string_view query, PropVariant& value) = 0;
};

// One decoded image of a file, with its metadata.
class IBitmapFrameDecode : public IBitmapSource {
  public:
    virtual HRESULT getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) = 0;
};

// An image file opened for decoding.
class IBitmapDecoder {
  public:
    virtual ~IBitmapDecoder() = default;
    virtual HRESULT getFrame(std::uint32_t index, std::shared_ptr<IBitmapFrameDecode>& frame) = 0;
};

}  // namespace pixmill::imaging
