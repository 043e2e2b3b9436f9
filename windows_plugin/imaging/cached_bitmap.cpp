#include "windows_plugin/imaging/cached_bitmap.hpp"

#include <algorithm>
#include <utility>

namespace pixmill::imaging {

CachedBitmap::CachedBitmap(std::shared_ptr<IBitmapSource> source) : _source(std::move(source)) {}

HRESULT CachedBitmap::getSize(std::uint32_t& width, std::uint32_t& height) {
    return _source->getSize(width, height);
}

HRESULT CachedBitmap::getPixelFormat(PixelFormat& format) {
    return _source->getPixelFormat(format);
}

HRESULT CachedBitmap::render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) {
    if (_pixels) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (const HRESULT result = _source->getSize(width, height); failed(result)) {
            return result;
        }
        // What is kept serves when it is large enough (or the full image anyway), and in a format the
        // request takes: YCbCr that a conversion below passed on only because the first request took it
        // does not serve a request that does not.
        const bool fullSize = _pixels->width() == width && _pixels->height() == height;
        const bool largeEnough = _pixels->width() >= std::min(request.minimumWidth, width) &&
                                 _pixels->height() >= std::min(request.minimumHeight, height);
        const bool formatTaken = _pixels->format() != PixelFormat::ycbcr420 || request.acceptsYcbcr420 ||
                                 !_keptRequest.acceptsYcbcr420;
        if ((fullSize || largeEnough) && formatTaken) {
            pixels = _pixels;
            return hr::ok;
        }
    }
    const HRESULT result = _source->render(request, _pixels);
    if (succeeded(result)) {
        _keptRequest = request;
        pixels = _pixels;
    }
    return result;
}

}  // namespace pixmill::imaging
