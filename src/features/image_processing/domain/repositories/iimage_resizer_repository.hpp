#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Makes one resized, oriented JPEG file from a photo. Blocking; thread-safe.
class IImageResizerRepository {
  public:
    virtual ~IImageResizerRepository() = default;
    // True when the output file was written. sourceBytes, when given, is the photo's whole file content
    // (an upload hands over the bytes it has just written).
    virtual bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                                       std::optional<std::string_view> sourceBytes,
                                       const std::string& sourcePath, int maxWidth, int maxHeight) = 0;
};

}  // namespace quorvel
