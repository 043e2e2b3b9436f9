#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/imaging/encoder.hpp"

namespace pixmill::imaging {

// The one frame of a JpegEncoder (see JpegCompressor): writeSource reads the source's rows and writes the
// compressed bytes to the stream as they come; commit closes the frame.
class JpegFrameEncode final : public IBitmapFrameEncode {
  public:
    explicit JpegFrameEncode(std::shared_ptr<IOutputStream> stream) : _stream(std::move(stream)) {}

    HRESULT initialize(IEncoderOptions* options) override;
    HRESULT setSize(std::uint32_t width, std::uint32_t height) override;
    HRESULT setPixelFormat(PixelFormat& format) override;
    HRESULT writeSource(IBitmapSource& source) override;
    HRESULT commit() override;

    [[nodiscard]] bool committed() const noexcept { return _committed; }

  private:
    std::shared_ptr<IOutputStream> _stream;
    bool _initialized{false};
    int _quality{90};
    std::uint32_t _width{0};
    std::uint32_t _height{0};
    PixelFormat _format{PixelFormat::bgr24};
    bool _formatSet{false};
    bool _written{false};
    bool _committed{false};
};

}  // namespace pixmill::imaging
