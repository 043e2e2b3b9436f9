#pragma once

#include <memory>

#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/turbo/file_bytes.hpp"

namespace pixmill::imaging {

// The image of a JPEG file, decoded with libjpeg-turbo when its pixels are asked for. A request that
// allows a reduced rendering gets the smallest DCT scale (1/8, 1/4, 1/2) whose result still meets it:
// the decoder then computes a smaller inverse DCT per block instead of decoding everything and
// throwing most of it away. Colour and CMYK files decode to BGR, gray files to gray; colour files with
// 4:2:0 chroma (most photos) decode to their stored YCbCr 4:2:0 planes instead when the request takes them.
class JpegFrameDecode final : public IBitmapFrameDecode {
  public:
    // Reads the header; hr::badHeader when it cannot be read.
    static HRESULT create(std::shared_ptr<const FileBytes> file, std::shared_ptr<IBitmapFrameDecode>& frame);

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) override;
    HRESULT getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) override;

  private:
    enum class Colour { gray, ycbcr420, colour, cmyk };
    JpegFrameDecode(std::shared_ptr<const FileBytes> file, std::uint32_t width, std::uint32_t height,
                    Colour colour)
        : _file(std::move(file)), _width(width), _height(height), _colour(colour) {}

    [[nodiscard]] PixelFormat _pixelFormat() const noexcept {
        return _colour == Colour::gray ? PixelFormat::gray8 : PixelFormat::bgr24;
    }

    std::shared_ptr<const FileBytes> _file;
    std::uint32_t _width;
    std::uint32_t _height;
    Colour _colour;
};

}  // namespace pixmill::imaging
