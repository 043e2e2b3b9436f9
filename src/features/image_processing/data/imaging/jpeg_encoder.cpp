/*
 * Compresses tightly packed RGB pixels to a JPEG in memory through TurboJPEG and, when asked, adds
 * EXIF data to the finished bytes. The overload with EXIF data calls the plain one first, so pixel
 * errors reach the caller, while a metadata error costs only the metadata. Each encode builds its
 * own Compressor, so calls share no state.
 */
#include "src/features/image_processing/data/imaging/jpeg_encoder.hpp"

#include <algorithm>
#include <stdexcept>

#include <turbojpeg.h>

#include "src/features/image_processing/data/imaging/exif_metadata.hpp"

namespace quorvel {

namespace {

class Compressor {
  public:
    Compressor() : _handle(tjInitCompress()) {
        if (_handle == nullptr) {
            throw std::runtime_error("Cannot start the JPEG encoder");
        }
    }
    ~Compressor() {
        tjFree(_output);
        tjDestroy(_handle);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    std::string compress(const RasterImage& image, int quality) {
        unsigned long size = 0;
        if (tjCompress2(_handle, image.pixels.data(), image.width, 0, image.height, TJPF_RGB, &_output, &size,
                        TJSAMP_444, quality, 0) != 0) {
            throw std::runtime_error(std::string("JPEG: ") + tjGetErrorStr2(_handle));
        }
        return {reinterpret_cast<const char*>(_output), size};
    }

  private:
    tjhandle _handle;
    // Starts null so that TurboJPEG allocates the buffer itself; compress copies it into a string
    // before the destructor frees it.
    unsigned char* _output{nullptr};
};

}  // namespace

// tjCompress2 is given no buffer length, so the size is checked first: 4 x 2 pixels need exactly
// 24 bytes. Quality is clamped instead, 0 becoming 1.
std::string JpegEncoder::encode(const RasterImage& image, int quality) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * rasterChannels) {
        throw std::invalid_argument("JpegEncoder: bad image");
    }
    return Compressor().compress(image, std::clamp(quality, 1, 100));
}

std::string JpegEncoder::encode(const RasterImage& image, int quality, const Exiv2::ExifData& exifData) {
    std::string jpeg = encode(image, quality);
    if (exifData.empty()) {
        return jpeg;
    }
    try {
        return ExifMetadata::writeIntoJpeg(jpeg, exifData);
    } catch (...) {
        return jpeg;
    }
}

}  // namespace quorvel
