/*
 * Turns a picture by reading its source band by band into a new bitmap, then serving rows from
 * that bitmap. openRows() translates the request into the source's unturned terms, resizes what
 * comes back if that is still needed, and turns it. All the reading happens inside openRows(), so
 * a failure of the source shows up there and not in the reader it returns. initialize() must come
 * first; the other calls give hr::notInitialized until then.
 */
#include "windows_plugin/imaging/bitmap_flip_rotator.hpp"

#include <utility>

#include "windows_plugin/imaging/bitmap_row_reader.hpp"
#include "windows_plugin/imaging/rotate_bitmap.hpp"
#include "windows_plugin/imaging/scaling_row_reader.hpp"

namespace pixmill::imaging {

HRESULT BitmapFlipRotator::initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) {
    if (!source) {
        return hr::invalidArgument;
    }
    // A second call is refused, so the source and the turn stay fixed once set.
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

HRESULT BitmapFlipRotator::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    if (!_source) {
        return hr::notInitialized;
    }
    RenderRequest unturnedRequest = request;
    // The request describes the turned picture, the source works unturned: for a quarter turn, a
    // resize to 300 by 200 is asked of the source as 200 by 300.
    if (_swapsSides()) {
        std::swap(unturnedRequest.minimumWidth, unturnedRequest.minimumHeight);
        if (unturnedRequest.resize) {
            std::swap(unturnedRequest.resize->width, unturnedRequest.resize->height);
        }
    }
    if (unturnedRequest.resize && request.acceptsYcbcr420) {
        unturnedRequest.acceptsYcbcr444 = true;  // the resize below makes 4:2:0 of it
    }
    std::unique_ptr<IRowReader> unturnedRows;
    if (const HRESULT result = _source->openRows(unturnedRequest, unturnedRows); failed(result)) {
        return result;
    }
    // A turn needs the whole picture: resized first, when the consumer resizes anyway, it is a smaller one
    // (and the source is read while it is resized).
    if (const auto& resize = unturnedRequest.resize;
        resize && (unturnedRows->width() != resize->width || unturnedRows->height() != resize->height ||
                   ScalingRowReader::resizedFormat(unturnedRows->format()) != unturnedRows->format())) {
        // Skipped when the source has already done the resize. A matching size is not enough: the
        // format must also be one that the resizer would leave as it is.
        std::unique_ptr<IRowReader> resized;
        if (const HRESULT result = ScalingRowReader::create(std::move(unturnedRows), resize->width,
                                                            resize->height, resize->filter, resized);
            failed(result)) {
            return result;
        }
        unturnedRows = std::move(resized);
    }
    // Each band goes to its place in the turned picture as soon as it is read.
    const std::uint32_t width = unturnedRows->width();
    const std::uint32_t height = unturnedRows->height();
    std::shared_ptr<Bitmap> turned;
    // Sized from the reader and not from getSize(), as the source may deliver a reduced rendering.
    if (const HRESULT result = Bitmap::create(_swapsSides() ? height : width, _swapsSides() ? width : height,
                                              unturnedRows->format(), turned);
        failed(result)) {
        return result;
    }
    std::uint32_t read = 0;
    for (;;) {
        Band band;
        if (const HRESULT result = unturnedRows->next(band); failed(result)) {
            return result;
        }
        if (band.rowCount == 0) {
            break;
        }
        // Bands must follow one another without gap or overlap and stay within the height. This
        // also keeps read from passing height, so the subtraction cannot wrap around.
        if (band.firstRow != read || band.rowCount > height - read) {
            return hr::unexpected;
        }
        rotateBandInto(band, height, _transform, *turned);
        read += band.rowCount;
    }
    // Rows that never came would be left uninitialised in the turned bitmap, since
    // Bitmap::create() does not clear the pixels.
    if (read != height) {
        return hr::unexpected;
    }
    // Waits for the last band, because it copies the final column and row of the turned picture.
    turned->completeLumaPadding();
    rows = std::make_unique<BitmapRowReader>(std::move(turned));
    return hr::ok;
}

}  // namespace pixmill::imaging
