#include "src/features/image_processing/data/imaging/jpeg_decoder.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <exiv2/tags.hpp>
#include <turbojpeg.h>

#include "src/core/exif/exif_metadata.hpp"
#include "src/features/image_processing/data/imaging/scratch_buffer.hpp"

namespace quorvel {

namespace {

// Larger images (up to 65500 x 65500 can be declared in a few bytes) are refused rather than allocated.
constexpr std::int64_t maxPixels = std::int64_t{1} << 28;

class Decompressor {
  public:
    Decompressor() : _handle(tjInitDecompress()) {
        if (_handle == nullptr) {
            throw std::runtime_error("Cannot start the JPEG decoder");
        }
    }
    ~Decompressor() { tjDestroy(_handle); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    [[nodiscard]] tjhandle get() const { return _handle; }

  private:
    tjhandle _handle;
};

int orientationOf(const Exiv2::ExifData& exifData) {
    const auto tag = exifData.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (tag == exifData.end() || tag->count() == 0) {
        return 1;
    }
    switch (tag->typeId()) {
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::unsignedByte:
        case Exiv2::signedByte: {
            const long value = tag->toLong(0);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
        default:
            return 1;
    }
}

constexpr std::uint16_t orientationTag = 0x0112;

// The embedded thumbnail (IFD1 and its data) and every orientation tag of a standard directory (maker
// notes number their own tags, so 0x0112 means something else there).
void removeStaleTags(Exiv2::ExifData& exifData) {
    Exiv2::ExifThumb(exifData).erase();
    for (auto tag = exifData.begin(); tag != exifData.end();) {
        const bool stale = tag->tag() == orientationTag && Exiv2::ExifTags::isExifGroup(tag->groupName());
        tag = stale ? exifData.erase(tag) : std::next(tag);
    }
}

// CMYK as Adobe applications write it (inverted: 0 is full ink) to RGB, in place.
void convertInvertedCmykToRgb(std::uint8_t* pixels, std::size_t pixelCount) {
    for (std::size_t index = 0; index < pixelCount; ++index) {
        const std::uint8_t* cmyk = pixels + index * 4;
        std::uint8_t* rgb = pixels + index * 3;
        const unsigned black = cmyk[3];
        const unsigned cyan = cmyk[0];
        const unsigned magenta = cmyk[1];
        const unsigned yellow = cmyk[2];
        rgb[0] = static_cast<std::uint8_t>(cyan * black / 255);
        rgb[1] = static_cast<std::uint8_t>(magenta * black / 255);
        rgb[2] = static_cast<std::uint8_t>(yellow * black / 255);
    }
}

[[noreturn]] void fail(tjhandle handle) {
    throw std::runtime_error(std::string("JPEG: ") + tjGetErrorStr2(handle));
}

}  // namespace

DecodedJpeg JpegDecoder::decode(std::string_view bytes) {
    Decompressor decompressor;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decompressor.get(), data, size, &width, &height, &subsampling, &colorspace) !=
        0) {
        fail(decompressor.get());
    }
    if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > maxPixels) {
        throw std::runtime_error("JPEG: unsupported image size");
    }
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const auto pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t* pixels = ScratchBuffer::forThisThread(pixelCount * (cmyk ? 4 : rasterChannels));
    // A warning (data cut short, a damaged segment) still leaves a complete picture, partly grey.
    if (tjDecompress2(decompressor.get(), data, size, pixels, width, 0, height, cmyk ? TJPF_CMYK : TJPF_RGB,
                      TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(decompressor.get()) != TJERR_WARNING) {
        fail(decompressor.get());
    }
    if (cmyk) {
        convertInvertedCmykToRgb(pixels, pixelCount);
    }
    Exiv2::ExifData exifData = ExifMetadata::readFromBytes(bytes);
    const int orientation = orientationOf(exifData);
    removeStaleTags(exifData);
    return {OrientedView(RasterView{pixels, width, height}, orientation), std::move(exifData)};
}

}  // namespace quorvel
