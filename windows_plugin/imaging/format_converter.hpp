#pragma once

#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// Converts gray to BGR (each gray level on the three channels); a source already in the target format
// passes through untouched (with the YCbCr stand-in for BGR, when the consumer takes it).
class FormatConverter final : public IFormatConverter {
  public:
    HRESULT initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) override;
    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;

  private:
    std::shared_ptr<IBitmapSource> _source;
    PixelFormat _sourceFormat{PixelFormat::bgr24};
    PixelFormat _format{PixelFormat::bgr24};
};

}  // namespace pixmill::imaging
