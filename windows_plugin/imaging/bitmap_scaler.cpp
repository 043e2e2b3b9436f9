/*
 * Resizes a source to a fixed size, leaving as much of the work as possible to the source.
 * openRows() passes the wanted size down as both a minimum and a resize, then adds a
 * ScalingRowReader only if the rows that come back do not fit yet. initialize() must succeed once
 * before the other calls, which give hr::notInitialized until then.
 */
#include "windows_plugin/imaging/bitmap_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "windows_plugin/imaging/scaling_row_reader.hpp"

namespace pixmill::imaging {

namespace {

std::uint32_t withMargin(std::uint32_t size, std::uint32_t sourceSize) {
    // Never asks for more than the source has: at a margin of 1.0, 800 from a source of 4000 stays
    // 800, while 5000 becomes 4000. The comparison is made in double, so the cast only sees values
    // below sourceSize.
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

HRESULT BitmapScaler::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    if (!_source) {
        return hr::notInitialized;
    }
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    if (const HRESULT result = _source->getSize(sourceWidth, sourceHeight); failed(result)) {
        return result;
    }
    // The output has this scaler's size whatever the request; only what it takes is passed on, and the
    // resize itself, which a source below may do on the way.
    const ResampleFilter filter =
        _mode == InterpolationMode::linear ? ResampleFilter::triangle : ResampleFilter::catmullRom;
    // A copy, so that the fields not set here reach the source as the consumer gave them.
    RenderRequest inputRequest = request;
    inputRequest.minimumWidth = withMargin(_width, sourceWidth);
    inputRequest.minimumHeight = withMargin(_height, sourceHeight);
    inputRequest.resize = RenderRequest::Resize{_width, _height, filter};
    inputRequest.acceptsYcbcr444 = request.acceptsYcbcr420;  // the resize makes 4:2:0 of it
    std::unique_ptr<IRowReader> input;
    if (const HRESULT result = _source->openRows(inputRequest, input); failed(result)) {
        return result;
    }
    // The source has already done the resize, so a second pass is avoided. The format is checked
    // as well, because rows of the right size may still be in a layout that only the resizer
    // converts.
    if (input->width() == _width && input->height() == _height &&
        ScalingRowReader::resizedFormat(input->format()) == input->format()) {
        rows = std::move(input);
        return hr::ok;
    }
    return ScalingRowReader::create(std::move(input), _width, _height, filter, rows);
}

}  // namespace pixmill::imaging
