#pragma once

#include <memory>
#include <span>

#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/turbo/file_bytes.hpp"
#include "windows_plugin/imaging/turbo/jpeg_decompressor.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging {

// The image of a JPEG file, decoded with libjpeg-turbo when its rows are read, a band at a time on a
// thread of the reader's own (see ReadAheadRowReader), so that the rows' consumers work meanwhile. A
// request that allows a reduced rendering gets the smallest DCT scale (1/8, 1/4, 1/2) whose result still
// meets it: the decoder then computes a smaller inverse DCT per block instead of decoding everything and
// throwing most of it away. Colour and CMYK files decode to BGR, gray files to gray; colour files with
// 4:2:0 chroma (most photos) decode to their stored YCbCr 4:2:0 planes instead when the request takes them.
class JpegFrameDecode final : public IBitmapFrameDecode {
  public:
    // Reads the header; hr::badHeader when it cannot be read. head: the first bytes of the file, far
    // enough for its EXIF block (tiff, inside head; empty without one).
    static HRESULT create(std::shared_ptr<const platform::InputFile> file,
                          std::shared_ptr<const FileBytes> head, std::span<const std::uint8_t> tiff,
                          std::shared_ptr<IBitmapFrameDecode>& frame);

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;
    HRESULT getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) override;

  private:
    using Colour = JpegDecompressor::Colour;
    JpegFrameDecode(std::shared_ptr<const platform::InputFile> file, std::shared_ptr<const FileBytes> head,
                    std::span<const std::uint8_t> tiff, std::uint32_t width, std::uint32_t height,
                    Colour colour)
        : _file(std::move(file))
        , _head(std::move(head))
        , _tiff(tiff)
        , _width(width)
        , _height(height)
        , _colour(colour) {}

    [[nodiscard]] PixelFormat _pixelFormat() const noexcept {
        return _colour == Colour::gray ? PixelFormat::gray8 : PixelFormat::bgr24;
    }

    std::shared_ptr<const platform::InputFile> _file;
    std::shared_ptr<const FileBytes> _head;
    std::span<const std::uint8_t> _tiff;
    std::uint32_t _width;
    std::uint32_t _height;
    Colour _colour;
};

}  // namespace pixmill::imaging
