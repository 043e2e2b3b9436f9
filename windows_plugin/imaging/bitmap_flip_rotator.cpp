#include "windows_plugin/imaging/bitmap_flip_rotator.hpp"

#include <utility>

#include "windows_plugin/imaging/rotate_bitmap.hpp"

namespace pixmill::imaging {

HRESULT BitmapFlipRotator::initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) {
    if (!source) {
        return hr::invalidArgument;
    }
    if (_source) {
        return hr::wrongState;
    }
    _source = std::move(source);
    _transform = transform;
    return hr::ok;
}

HRESULT BitmapFlipRotator::getSize(std::uint32_t& width, std::uint32_t& height) {
    if (!_source) {
        return hr::notInitialized;
    }
    const HRESULT result = _source->getSize(width, height);
    if (succeeded(result) && _swapsSides()) {
        std::swap(width, height);
    }
    return result;
}

HRESULT BitmapFlipRotator::getPixelFormat(PixelFormat& format) {
    return _source ? _source->getPixelFormat(format) : hr::notInitialized;
}

HRESULT BitmapFlipRotator::render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) {
    if (!_source) {
        return hr::notInitialized;
    }
    RenderRequest unturnedRequest = request;
    if (_swapsSides()) {
        std::swap(unturnedRequest.minimumWidth, unturnedRequest.minimumHeight);
    }
    std::shared_ptr<const Bitmap> unturned;
    if (const HRESULT result = _source->render(unturnedRequest, unturned); failed(result)) {
        return result;
    }
    return rotateBitmap(unturned, _transform, pixels);
}

}  // namespace pixmill::imaging
