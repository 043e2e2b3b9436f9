#pragma once

#include "windows_plugin/imaging/bitmap_source.hpp"

namespace pixmill::imaging {

// Keeps the pixels of its source once made. The first request decides how small they may be; a later
// request that needs more makes them again.
class CachedBitmap final : public IBitmapSource {
  public:
    explicit CachedBitmap(std::shared_ptr<IBitmapSource> source);

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) override;

  private:
    std::shared_ptr<IBitmapSource> _source;
    std::shared_ptr<const Bitmap> _pixels;
    RenderRequest _keptRequest;  // the request that made _pixels
};

}  // namespace pixmill::imaging
