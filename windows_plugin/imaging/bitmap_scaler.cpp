#include "windows_plugin/imaging/bitmap_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "windows_plugin/imaging/resampler.hpp"

namespace pixmill::imaging {

namespace {

std::uint32_t withMargin(std::uint32_t size, std::uint32_t sourceSize) {
    const double wanted = std::ceil(size * BitmapScaler::reductionMargin);
    return wanted >= sourceSize ? sourceSize : static_cast<std::uint32_t>(wanted);
}

}  // namespace

HRESULT BitmapScaler::initialize(std::shared_ptr<IBitmapSource> source, std::uint32_t width,
                                 std::uint32_t height, InterpolationMode mode) {
    if (!source || width == 0 || height == 0) {
        return hr::invalidArgument;
    }
    if (_source) {
        return hr::wrongState;
    }
    _source = std::move(source);
    _width = width;
    _height = height;
    _mode = mode;
    return hr::ok;
}

HRESULT BitmapScaler::getSize(std::uint32_t& width, std::uint32_t& height) {
    if (!_source) {
        return hr::notInitialized;
    }
    width = _width;
    height = _height;
    return hr::ok;
}

HRESULT BitmapScaler::getPixelFormat(PixelFormat& format) {
    return _source ? _source->getPixelFormat(format) : hr::notInitialized;
}

HRESULT BitmapScaler::render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) {
    if (!_source) {
        return hr::notInitialized;
    }
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    if (const HRESULT result = _source->getSize(sourceWidth, sourceHeight); failed(result)) {
        return result;
    }
    // The output has this scaler's size whatever the request; only what it takes is passed on.
    RenderRequest inputRequest = request;
    inputRequest.minimumWidth = withMargin(_width, sourceWidth);
    inputRequest.minimumHeight = withMargin(_height, sourceHeight);
    std::shared_ptr<const Bitmap> input;
    HRESULT result = _source->render(inputRequest, input);
    if (failed(result)) {
        return result;
    }
    if (input->width() == _width && input->height() == _height) {
        pixels = std::move(input);
        return hr::ok;
    }
    std::shared_ptr<Bitmap> output;
    result = Bitmap::create(_width, _height, input->format(), output);
    if (failed(result)) {
        return result;
    }
    result =
        resample(*input, *output,
                 _mode == InterpolationMode::linear ? ResampleFilter::triangle : ResampleFilter::catmullRom);
    if (succeeded(result)) {
        pixels = std::move(output);
    }
    return result;
}

}  // namespace pixmill::imaging
