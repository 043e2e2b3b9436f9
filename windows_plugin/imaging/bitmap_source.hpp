#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"

namespace pixmill::imaging {

// What the consumer of a source's pixels can work with.
struct RenderRequest {
    // A consumer that shrinks the result itself passes the smallest size it can work from: the source may
    // then deliver a reduced rendering of the same picture, at least that large in both directions (a
    // decoder decodes at a reduced DCT scale). The source's own size asks for the full image.
    std::uint32_t minimumWidth{0};
    std::uint32_t minimumHeight{0};
    // The consumer can take YCbCr 4:2:0 in place of BGR (a JPEG encoder, which turns BGR into exactly
    // that): a BGR source may then hand over YCbCr 4:2:0, sparing conversions there and back. Sources
    // that pass pixels on unchanged in kind (turn, keep, scale) pass this on; others ask for BGR.
    bool acceptsYcbcr420{false};
};

// An image whose pixels are made when they are asked for. Sources are chained (a decoded frame, turned,
// kept, scaled, converted) and nothing is computed until the end of the chain asks for pixels.
class IBitmapSource {
  public:
    virtual ~IBitmapSource() = default;

    virtual HRESULT getSize(std::uint32_t& width, std::uint32_t& height) = 0;
    virtual HRESULT getPixelFormat(PixelFormat& format) = 0;

    // The pixels of the whole image (see RenderRequest). The bitmap may be shared with the source: never
    // write to it.
    virtual HRESULT render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) = 0;
};

// The whole image at full size, in the source's format.
inline HRESULT renderFull(IBitmapSource& source, std::shared_ptr<const Bitmap>& pixels) {
    RenderRequest request;
    if (const HRESULT result = source.getSize(request.minimumWidth, request.minimumHeight); failed(result)) {
        return result;
    }
    return source.render(request, pixels);
}

}  // namespace pixmill::imaging
