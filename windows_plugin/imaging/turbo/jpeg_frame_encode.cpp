#include "windows_plugin/imaging/turbo/jpeg_frame_encode.hpp"

#include <cmath>

#include <turbojpeg.h>

namespace pixmill::imaging {

namespace {

class Compressor {
  public:
    Compressor() : _handle(tjInitCompress()) {}
    ~Compressor() {
        if (_handle != nullptr) {
            tjDestroy(_handle);
        }
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    [[nodiscard]] tjhandle get() const noexcept { return _handle; }

  private:
    tjhandle _handle;
};

}  // namespace

JpegFrameEncode::~JpegFrameEncode() {
    if (_jpeg != nullptr) {
        tjFree(_jpeg);
    }
}

HRESULT JpegFrameEncode::initialize(IPropertyBag* options) {
    if (_initialized) {
        return hr::wrongState;
    }
    if (options != nullptr) {
        PropVariant quality;
        if (succeeded(options->read("ImageQuality", quality))) {
            if (const auto* value = std::get_if<float>(&quality); value != nullptr && std::isfinite(*value)) {
                _quality = static_cast<int>(std::lround(*value * 100.0f));
            }
        }
    }
    _quality = _quality < 1 ? 1 : (_quality > 100 ? 100 : _quality);
    _initialized = true;
    return hr::ok;
}

HRESULT JpegFrameEncode::setSize(std::uint32_t width, std::uint32_t height) {
    if (!_initialized || _jpeg != nullptr) {
        return hr::wrongState;
    }
    if (width == 0 || height == 0 || width > 65535 || height > 65535) {  // JPEG's limit
        return hr::imageSizeOutOfRange;
    }
    _width = width;
    _height = height;
    return hr::ok;
}

HRESULT JpegFrameEncode::setPixelFormat(PixelFormat& format) {
    if (!_initialized || _jpeg != nullptr) {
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
    if (!_initialized || _width == 0 || !_formatSet || _jpeg != nullptr) {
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
    const bool bgr = _format == PixelFormat::bgr24;
    std::shared_ptr<const Bitmap> pixels;
    if (const HRESULT result = source.render(RenderRequest{width, height, bgr}, pixels); failed(result)) {
        return result;
    }
    const bool planar = bgr && pixels->format() == PixelFormat::ycbcr420;
    if ((!planar && pixels->format() != _format) || pixels->width() != _width ||
        pixels->height() != _height) {
        return hr::unsupportedPixelFormat;
    }
    const Compressor compressor;
    if (compressor.get() == nullptr) {
        return hr::outOfMemory;
    }
    int status = 0;
    if (planar) {
        const unsigned char* planes[3];
        int strides[3];
        for (std::uint32_t i = 0; i < 3; ++i) {
            planes[i] = pixels->plane(i).data;
            strides[i] = static_cast<int>(pixels->plane(i).stride);
        }
        status =
            tjCompressFromYUVPlanes(compressor.get(), planes, static_cast<int>(_width), strides,
                                    static_cast<int>(_height), TJSAMP_420, &_jpeg, &_jpegSize, _quality, 0);
    } else {
        const bool gray = _format == PixelFormat::gray8;
        status = tjCompress2(compressor.get(), pixels->data(), static_cast<int>(_width),
                             static_cast<int>(pixels->stride()), static_cast<int>(_height),
                             gray ? TJPF_GRAY : TJPF_BGR, &_jpeg, &_jpegSize, gray ? TJSAMP_GRAY : TJSAMP_420,
                             _quality, 0);
    }
    if (status != 0) {
        if (_jpeg != nullptr) {
            tjFree(_jpeg);
            _jpeg = nullptr;
        }
        return hr::outOfMemory;  // the compressor fails only when it cannot get memory
    }
    return hr::ok;
}

HRESULT JpegFrameEncode::commit() {
    if (_jpeg == nullptr || _committed) {
        return hr::wrongState;
    }
    const HRESULT result = _stream->write(_jpeg, _jpegSize);
    if (succeeded(result)) {
        _committed = true;
    }
    return result;
}

}  // namespace pixmill::imaging
