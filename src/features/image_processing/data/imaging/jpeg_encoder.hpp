#pragma once

#include <string>

#include <exiv2/exif.hpp>

#include "src/features/image_processing/data/imaging/raster_image.hpp"

namespace quorvel {

// Encodes RGB pixels as a baseline JPEG (libjpeg-turbo): no chroma subsampling, the standard
// quantisation tables scaled for the quality (clamped to 1 to 100; scale 200 - 2q from 50 up, 5000 / q
// below).
class JpegEncoder {
  public:
    // Throws std::runtime_error when the image cannot be encoded.
    static std::string encode(const RasterImage& image, int quality);
    // The same, with exifData in an APP1 segment. Tags too large for the segment's 64 KiB are left out
    // (the metadata library drops them); EXIF data that cannot be written at all is left out as a whole:
    // a picture without metadata serves better than none.
    static std::string encode(const RasterImage& image, int quality, const Exiv2::ExifData& exifData);
};

}  // namespace quorvel
