#pragma once

#include <string_view>

#include <exiv2/exif.hpp>

#include "src/features/image_processing/data/imaging/oriented_view.hpp"

namespace quorvel {

// A decoded JPEG, shown upright.
struct DecodedJpeg {
    // The pixels seen through the photo's EXIF orientation (IFD0): turned and mirrored as the EXIF
    // standard defines for orientations 2 to 8. The pixels live in the calling thread's scratch buffer:
    // valid until the thread decodes again.
    OrientedView image;
    // The photo's EXIF data without what no longer describes the image: the orientation tag (the view
    // applies it) and the embedded thumbnail (its directory, IFD1, and its data).
    Exiv2::ExifData exifData;
};

// Decodes JPEG files (libjpeg-turbo). A baseline, progressive, greyscale or CMYK JPEG comes out in RGB;
// a truncated or slightly damaged one gives what could be decoded, as image viewers do.
class JpegDecoder {
  public:
    // Throws std::runtime_error when the bytes are not a JPEG that can be decoded.
    static DecodedJpeg decode(std::string_view bytes);
};

}  // namespace quorvel
