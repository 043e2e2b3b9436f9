#include "windows_plugin/imaging/format_converter.hpp"

#include <utility>

namespace pixmill::imaging {

HRESULT FormatConverter::initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) {
    if (!source) {
        return hr::invalidArgument;
    }
    if (_source) {
        return hr::wrongState;
    }
    PixelFormat from = format;
    if (const HRESULT result = source->getPixelFormat(from); failed(result)) {
        return result;
    }
    if (format == PixelFormat::ycbcr420 ||
        (from != format && !(from == PixelFormat::gray8 && format == PixelFormat::bgr24))) {
        return hr::unsupportedPixelFormat;
    }
    _source = std::move(source);
    _sourceFormat = from;
    _format = format;
    return hr::ok;
}

HRESULT FormatConverter::getSize(std::uint32_t& width, std::uint32_t& height) {
    return _source ? _source->getSize(width, height) : hr::notInitialized;
}

HRESULT FormatConverter::getPixelFormat(PixelFormat& format) {
    if (!_source) {
        return hr::notInitialized;
    }
    format = _format;
    return hr::ok;
}

HRESULT FormatConverter::render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) {
    if (!_source) {
        return hr::notInitialized;
    }
    if (_sourceFormat == _format) {
        return _source->render(request, pixels);
    }
    RenderRequest grayRequest = request;
    grayRequest.acceptsYcbcr420 = false;
    std::shared_ptr<const Bitmap> gray;
    HRESULT result = _source->render(grayRequest, gray);
    if (failed(result)) {
        return result;
    }
    std::shared_ptr<Bitmap> output;
    if (result = Bitmap::create(gray->width(), gray->height(), _format, output); failed(result)) {
        return result;
    }
    for (std::uint32_t y = 0; y < gray->height(); ++y) {
        const std::uint8_t* in = gray->row(y);
        std::uint8_t* bgr = output->row(y);
        for (std::uint32_t x = 0; x < gray->width(); ++x, bgr += 3) {
            bgr[0] = bgr[1] = bgr[2] = in[x];
        }
    }
    pixels = std::move(output);
    return hr::ok;
}

}  // namespace pixmill::imaging
