/*
 * Produces resized image files by trying one resizer and falling back to another. The native
 * resizer's return value steers the flow: true ends the call, false hands the same work on. For
 * several files the batch is tried first, then each file goes through the single-file path.
 */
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

void ImageResizingService::resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                                  std::optional<std::string_view> sourceBytes,
                                                  const std::string& sourcePath) {
    if (_nativeResizer.resizeAndRotateToFiles(outputs, sourceBytes, sourcePath)) {
        return;
    }
    // A refused batch does not rule out the native resizer: resizeAndRotateToFile offers it each
    // file again before the portable one takes over, so one batch can end with files from both.
    for (const ResizedFile& output : outputs) {
        resizeAndRotateToFile(output.outputPath, output.quality, sourceBytes, sourcePath, output.maxWidth,
                              output.maxHeight);
    }
}

}  // namespace quorvel
