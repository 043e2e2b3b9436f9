#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel {

// Makes resized files: the native resizer first, the in-process one only when the native result is false.
// Blocking; safe to call from several threads at once when both resizers are.
class ImageResizingService {
  public:
    ImageResizingService(IImageResizerRepository& nativeResizer, IImageResizerRepository& portableResizer);

    // Errors of the native resizer (its output folder cannot be made) reach the caller; the in-process
    // resizer's result is not looked at.
    void resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight);

    // Several files of one photo: all of them from one decode by the native resizer when it can; otherwise
    // each one as resizeAndRotateToFile makes it.
    void resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                std::optional<std::string_view> sourceBytes, const std::string& sourcePath);

  private:
    IImageResizerRepository& _nativeResizer;
    IImageResizerRepository& _portableResizer;
};

}  // namespace quorvel
