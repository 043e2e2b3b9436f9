#pragma once

#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// Turns its source when its pixels are asked for. A turn needs the whole picture in memory; a reduced
// rendering of the source is turned as it is, and a consumer's resize (see RenderRequest) is done before
// the turn, so the turn costs only what the smaller image weighs.
class BitmapFlipRotator final : public IBitmapFlipRotator {
  public:
    HRESULT initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) override;
    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;

  private:
    [[nodiscard]] bool _swapsSides() const noexcept {
        return _transform == BitmapTransform::rotate90 || _transform == BitmapTransform::rotate270;
    }

    std::shared_ptr<IBitmapSource> _source;
    BitmapTransform _transform{BitmapTransform::rotate0};
};

}  // namespace pixmill::imaging
