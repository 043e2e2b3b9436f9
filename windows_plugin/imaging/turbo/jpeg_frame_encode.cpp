/*
 * Checks a frame's settings, then pulls rows from a source and pushes them through a
 * JpegCompressor to the stream. initialize() comes first, size and pixel format follow in either
 * order, and writeSource() needs both. The flags record how far the frame has come: once written
 * it takes no new settings, and commit() only marks it as closed for the encoder to see.
 */
#include "windows_plugin/imaging/turbo/jpeg_frame_encode.hpp"

#include <cmath>

#include "windows_plugin/imaging/turbo/jpeg_compressor.hpp"

namespace pixmill::imaging {

HRESULT JpegFrameEncode::initialize(IEncoderOptions* options) {
    if (_initialized) {
        return hr::wrongState;
    }
    if (options != nullptr) {
        PropVariant quality;
        if (succeeded(options->read("ImageQuality", quality))) {
            // A value of another type, a NaN or an infinity is ignored, which leaves the default
            // of 90.
            if (const auto* value = std::get_if<float>(&quality); value != nullptr && std::isfinite(*value)) {
                _quality = static_cast<int>(std::lround(*value * 100.0f));
            }
        }
    }
    // 0.9 arrives here as 90; 0.0 is raised to 1, and 1.7, read as 170, is lowered to 100.
    _quality = _quality < 1 ? 1 : (_quality > 100 ? 100 : _quality);
    _initialized = true;
    return hr::ok;
}

HRESULT JpegFrameEncode::setSize(std::uint32_t width, std::uint32_t height) {
    if (!_initialized || _written) {
        return hr::wrongState;
    }
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {  // JPEG's limit
        return hr::imageSizeOutOfRange;
    }
    _width = width;
    _height = height;
    return hr::ok;
}

// format goes both ways: the caller proposes one and must read back the one that will be used.
HRESULT JpegFrameEncode::setPixelFormat(PixelFormat& format) {
    if (!_initialized || _written) {
        return hr::wrongState;
    }
    if (format != PixelFormat::gray8) {
        format = PixelFormat::bgr24;  // colour is written from BGR (or the YCbCr 4:2:0 it would become)
    }
    _format = format;
    _formatSet = true;
    return hr::ok;
}

HRESULT JpegFrameEncode::writeSource(IBitmapSource& source) {
    // A width of 0 means that setSize() has not succeeded yet, as it rejects zero.
    if (!_initialized || _width == 0 || !_formatSet || _written) {
        return hr::wrongState;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const HRESULT result = source.getSize(width, height); failed(result)) {
        return result;
    }
    if (width != _width || height != _height) {
        return hr::sourceRectDoesNotMatchDimensions;
    }
    // BGR is turned into YCbCr 4:2:0 here anyway, so YCbCr 4:2:0 is taken as it comes.
    RenderRequest request;
    request.minimumWidth = width;
    request.minimumHeight = height;
    request.acceptsYcbcr420 = _format == PixelFormat::bgr24;
    std::unique_ptr<IRowReader> rows;
    if (const HRESULT result = source.openRows(request, rows); failed(result)) {
        return result;
    }
    const bool planar = request.acceptsYcbcr420 && rows->format() == PixelFormat::ycbcr420;
    // The request sets only minimum sizes, so the reader's actual size and format are checked
    // before compression starts.
    if ((!planar && rows->format() != _format) || rows->width() != _width || rows->height() != _height) {
        return hr::unsupportedPixelFormat;
    }
    // The compressed bytes go to the stream while the rows come in.
    std::unique_ptr<JpegCompressor> compressor;
    if (const HRESULT result =
            JpegCompressor::start(*_stream, _width, _height, rows->format(), _quality, compressor);
        failed(result)) {
        return result;
    }
    for (;;) {
        Band band;
        if (const HRESULT result = rows->next(band); failed(result)) {
            return result;
        }
        // An empty band marks the end of the rows.
        if (band.rowCount == 0) {
            break;
        }
        if (const HRESULT result = compressor->write(band); failed(result)) {
            return result;
        }
    }
    if (const HRESULT result = compressor->finish(); failed(result)) {
        return result;
    }
    // Set only after finish() succeeds, so commit() refuses a frame whose compression failed part
    // way.
    _written = true;
    return hr::ok;
}

HRESULT JpegFrameEncode::commit() {
    if (!_written || _committed) {
        return hr::wrongState;
    }
    _committed = true;
    return hr::ok;
}

}  // namespace pixmill::imaging
