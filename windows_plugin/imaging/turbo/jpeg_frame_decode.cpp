#include "windows_plugin/imaging/turbo/jpeg_frame_decode.hpp"

#include <turbojpeg.h>

#include "windows_plugin/imaging/turbo/exif_metadata_reader.hpp"

namespace pixmill::imaging {

namespace {

// A TurboJPEG decompressor for the length of one call. TurboJPEG catches libjpeg's errors itself (its
// error handler jumps back inside the library) and reports them as return codes.
class Decompressor {
  public:
    Decompressor() : _handle(tjInitDecompress()) {}
    ~Decompressor() {
        if (_handle != nullptr) {
            tjDestroy(_handle);
        }
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    [[nodiscard]] tjhandle get() const noexcept { return _handle; }

  private:
    tjhandle _handle;
};

std::uint32_t scaled(std::uint32_t size, int denominator) {
    return (size + static_cast<std::uint32_t>(denominator) - 1) / static_cast<std::uint32_t>(denominator);
}

// Adobe's CMYK JPEGs store inverted inks; the printed colour is approximated without a colour profile.
void cmykToBgr(const std::uint8_t* cmyk, std::size_t pixels, std::uint8_t* bgr) {
    for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
        const unsigned k = cmyk[3];
        bgr[0] = static_cast<std::uint8_t>((cmyk[2] * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((cmyk[1] * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((cmyk[0] * k + 127) / 255);
    }
}

}  // namespace

HRESULT JpegFrameDecode::create(std::shared_ptr<const FileBytes> file,
                                std::shared_ptr<IBitmapFrameDecode>& frame) {
    const Decompressor decompressor;
    if (decompressor.get() == nullptr) {
        return hr::outOfMemory;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decompressor.get(), file->data(), file->size, &width, &height, &subsampling,
                            &colourspace) != 0 ||
        width <= 0 || height <= 0) {
        return hr::badHeader;
    }
    Colour colour = Colour::colour;
    if (colourspace == TJCS_GRAY) {
        colour = Colour::gray;
    } else if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
        colour = Colour::cmyk;
    } else if (colourspace == TJCS_YCbCr && subsampling == TJSAMP_420) {
        colour = Colour::ycbcr420;
    }
    frame.reset(new JpegFrameDecode(std::move(file), static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height), colour));
    return hr::ok;
}

HRESULT JpegFrameDecode::getSize(std::uint32_t& width, std::uint32_t& height) {
    width = _width;
    height = _height;
    return hr::ok;
}

HRESULT JpegFrameDecode::getPixelFormat(PixelFormat& format) {
    format = _pixelFormat();
    return hr::ok;
}

HRESULT JpegFrameDecode::render(const RenderRequest& request, std::shared_ptr<const Bitmap>& pixels) {
    int denominator = 1;
    for (const int candidate : {8, 4, 2}) {
        if (scaled(_width, candidate) >= request.minimumWidth &&
            scaled(_height, candidate) >= request.minimumHeight) {
            denominator = candidate;
            break;
        }
    }
    const std::uint32_t width = scaled(_width, denominator);
    const std::uint32_t height = scaled(_height, denominator);

    const Decompressor decompressor;
    if (decompressor.get() == nullptr) {
        return hr::outOfMemory;
    }
    // 4:2:0 colour goes out as the stored planes when the consumer takes them, which spares two colour
    // conversions. Not at 1/8: there the chroma planes would keep only each block's average, while the
    // BGR decoding keeps 2 by 2 chroma detail per block.
    const bool planes = _colour == Colour::ycbcr420 && request.acceptsYcbcr420 && denominator != 8;
    std::shared_ptr<Bitmap> output;
    HRESULT result = Bitmap::create(width, height, planes ? PixelFormat::ycbcr420 : _pixelFormat(), output);
    if (failed(result)) {
        return result;
    }
    std::shared_ptr<Bitmap> cmyk;
    if (_colour == Colour::cmyk) {
        // Decoded as CMYK beside the output, then converted into it.
        if (result = Bitmap::create(width * 4, height, PixelFormat::gray8, cmyk); failed(result)) {
            return result;
        }
    }
    int status = 0;
    if (planes) {
        unsigned char* planePointers[3];
        int strides[3];
        for (std::uint32_t i = 0; i < 3; ++i) {
            planePointers[i] = output->plane(i).data;
            strides[i] = static_cast<int>(output->plane(i).stride);
        }
        status = tjDecompressToYUVPlanes(decompressor.get(), _file->data(), _file->size, planePointers,
                                         static_cast<int>(width), strides, static_cast<int>(height), 0);
    } else {
        const Bitmap& target = cmyk ? *cmyk : *output;
        const int pixelFormat =
            _colour == Colour::gray ? TJPF_GRAY : (_colour == Colour::cmyk ? TJPF_CMYK : TJPF_BGR);
        status = tjDecompress2(decompressor.get(), _file->data(), _file->size, target.data(),
                               static_cast<int>(width), static_cast<int>(target.stride()),
                               static_cast<int>(height), pixelFormat, 0);
    }
    // A warning (for instance data that ends early) still gives a picture, with the missing part filled
    // in; only a fatal error fails.
    if (status != 0 && tjGetErrorCode(decompressor.get()) != TJERR_WARNING) {
        return hr::badImage;
    }
    if (cmyk) {
        for (std::uint32_t y = 0; y < height; ++y) {
            cmykToBgr(cmyk->row(y), width, output->row(y));
        }
    }
    pixels = std::move(output);
    return hr::ok;
}

HRESULT JpegFrameDecode::getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) {
    const auto tiff = findExifTiff(_file->span());
    reader = std::make_shared<ExifMetadataReader>(_file, tiff.value_or(std::span<const std::uint8_t>{}));
    return hr::ok;
}

}  // namespace pixmill::imaging
