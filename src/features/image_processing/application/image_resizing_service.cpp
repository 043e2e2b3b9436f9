#include "src/features/image_processing/application/image_resizing_service.hpp"

namespace quorvel {

ImageResizingService::ImageResizingService(IImageResizerRepository& nativeResizer,
                                           IImageResizerRepository& portableResizer)
    : _nativeResizer(nativeResizer), _portableResizer(portableResizer) {}

void ImageResizingService::resizeAndRotateToFile(const std::string& outputPath, int quality,
                                                 std::optional<std::string_view> sourceBytes,
                                                 const std::string& sourcePath, int maxWidth, int maxHeight) {
    if (_nativeResizer.resizeAndRotateToFile(outputPath, quality, sourceBytes, sourcePath, maxWidth,
                                             maxHeight)) {
        return;
    }
    _portableResizer.resizeAndRotateToFile(outputPath, quality, sourceBytes, sourcePath, maxWidth, maxHeight);
}

}  // namespace quorvel
