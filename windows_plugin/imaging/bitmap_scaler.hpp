#pragma once

#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// Resizes its source with the resampler (linear: triangle filter, cubic: Catmull-Rom), row by row while
// the source is read. It asks its source for pixels at least `reductionMargin` times its own size in each
// direction, so a decoder may first shrink in the DCT domain and the filter still makes the last
// reduction over the area of each pixel.
class BitmapScaler final : public IBitmapScaler {
  public:
    static constexpr double reductionMargin = 1.0;

    HRESULT initialize(std::shared_ptr<IBitmapSource> source, std::uint32_t width, std::uint32_t height,
                       InterpolationMode mode) override;
    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;

  private:
    std::shared_ptr<IBitmapSource> _source;
    std::uint32_t _width{0};
    std::uint32_t _height{0};
    InterpolationMode _mode{InterpolationMode::linear};
};

}  // namespace pixmill::imaging
