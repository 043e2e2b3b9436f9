#include "src/features/image_processing/data/imaging/jpeg_decoder.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <exiv2/tags.hpp>
#include <turbojpeg.h>

#include "imaging_basics/cmyk.hpp"
#include "imaging_basics/exif/exif_tags.hpp"
#include "src/features/image_processing/data/imaging/exif_metadata.hpp"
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

// The EXIF orientation of the main image (IFD0), 1 (upright) when it has none or one out of the standard.
int orientationOf(std::string_view bytes) {
    const imaging_basics::ExifTags tags = imaging_basics::readExifTags(bytes);
    const auto tag = tags.find("Image Orientation");
    if (tag == tags.end() || tag->second.values.empty()) {
        return 1;
    }
    const std::int64_t value = tag->second.values.front();
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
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
        imaging_basics::invertedCmykToRgb(pixels, pixelCount, pixels);  // in place
    }
    const int orientation = orientationOf(bytes);
    Exiv2::ExifData exifData = ExifMetadata::readFromBytes(bytes);
    removeStaleTags(exifData);
    return {OrientedView(RasterView{pixels, width, height}, orientation), std::move(exifData)};
}

}  // namespace quorvel
