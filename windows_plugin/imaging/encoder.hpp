#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "windows_plugin/imaging/bitmap_source.hpp"
#include "windows_plugin/imaging/prop_variant.hpp"

namespace pixmill::imaging {

// An output file. Bytes go to a temporary file beside it, which commit() renames into place; a stream
// dropped before its commit leaves nothing behind and the file at the path untouched.
class IOutputStream {
  public:
    virtual ~IOutputStream() = default;
    virtual HRESULT initializeFromFilename(const std::filesystem::path& path) = 0;
    virtual HRESULT write(const std::uint8_t* data, std::size_t size) = 0;
    virtual HRESULT commit() = 0;
};

// Named encoder options.
class IEncoderOptions {
  public:
    virtual ~IEncoderOptions() = default;
    virtual HRESULT write(std::string_view name, const PropVariant& value) = 0;
    virtual HRESULT read(std::string_view name, PropVariant& value) = 0;
};

// One image of an encoded file. Order: initialize, setSize, setPixelFormat, writeSource, commit.
class IBitmapFrameEncode {
  public:
    virtual ~IBitmapFrameEncode() = default;
    virtual HRESULT initialize(IEncoderOptions* options) = 0;
    virtual HRESULT setSize(std::uint32_t width, std::uint32_t height) = 0;
    // May change format to the closest one the encoder takes.
    virtual HRESULT setPixelFormat(PixelFormat& format) = 0;
    virtual HRESULT writeSource(IBitmapSource& source) = 0;
    virtual HRESULT commit() = 0;
};

enum class ContainerFormat { jpeg };

// Writes an image file to a stream. Order: initialize, createNewFrame, (the frame's steps), commit.
class IBitmapEncoder {
  public:
    virtual ~IBitmapEncoder() = default;
    virtual HRESULT initialize(std::shared_ptr<IOutputStream> stream) = 0;
    // The frame and its options (for JPEG: "ImageQuality", a float from 0 to 1, default 0.9).
    virtual HRESULT createNewFrame(std::shared_ptr<IBitmapFrameEncode>& frame,
                                   std::shared_ptr<IEncoderOptions>& options) = 0;
    virtual HRESULT commit() = 0;
};

}  // namespace pixmill::imaging
