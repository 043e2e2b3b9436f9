#pragma once

#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// Turns its source when its pixels are asked for. A reduced rendering of the source is turned as it is,
// so the turn costs only what the reduced image weighs.
class BitmapFlipRotator final : public IBitmapFlipRotator {
  public:
    HRESULT initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) override;
    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) override;

  private:
    [[nodiscard]] bool _swapsSides() const noexcept {
        return _transform == BitmapTransform::rotate90 || _transform == BitmapTransform::rotate270;
    }

    std::shared_ptr<IBitmapSource> _source;
    BitmapTransform _transform{BitmapTransform::rotate0};
};

}  // namespace pixmill::imaging
