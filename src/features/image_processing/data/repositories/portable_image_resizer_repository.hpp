#pragma once

#include "src/features/image_processing/data/imaging/jpeg_decoder.hpp"
#include "src/features/image_processing/data/imaging/raster_image.hpp"
#include "src/features/image_processing/data/utils/image_processing_exif_helper.hpp"
#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel {

// The in-process resizer, the fallback of the native one: decodes the photo upright (libjpeg-turbo, EXIF
// orientation applied), shrinks it into the box by nearest neighbour, turns Canon and Nikon photos back
// to their stored layout, and writes a JPEG that carries the photo's EXIF data (never an orientation tag
// or an embedded thumbnail). Only JPEG photos are read. Blocking and CPU-bound: run it on the work pool.
// No state; safe to call from several threads at once (each thread keeps its own decode buffer).
class PortableImageResizerRepository final : public IImageResizerRepository {
  public:
    // True only when the output file was written; every failure gives false, silently.
    bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight) override;

  private:
    [[nodiscard]] int _computeRotationDegrees(const std::string& sourcePath) const;
    // Throws InvalidStateError "Failed to decode cached image" (bytes given) or "Failed to decode image: "
    // + sourcePath (file read).
    [[nodiscard]] static DecodedJpeg _obtainSourceImage(std::optional<std::string_view> sourceBytes,
                                                        const std::string& sourcePath);
    [[nodiscard]] static RasterImage _resizeAndRotateImage(int degrees, const OrientedView& image,
                                                           int maxWidth, int maxHeight);
    // Fits the image into the box, never enlarging it; each side keeps at least one pixel.
    [[nodiscard]] static RasterImage _resizeImage(const OrientedView& image, int maxWidth, int maxHeight);
    // Turns the image clockwise by 90, 180 or 270 degrees (any multiple of 360 added); other values leave it.
    [[nodiscard]] static RasterImage _applyRotation(RasterImage image, int degrees);

    ImageProcessingExifHelper _exifHelper;
};

}  // namespace quorvel
