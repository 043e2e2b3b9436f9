#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// One file to make from a photo: its path, JPEG quality and box.
struct ResizedFile {
    std::string outputPath;
    int quality;
    int maxWidth;
    int maxHeight;
    bool operator==(const ResizedFile&) const = default;
};

// Makes resized, oriented JPEG files from a photo. Blocking; thread-safe.
class IImageResizerRepository {
  public:
    virtual ~IImageResizerRepository() = default;
    // True when the output file was written. sourceBytes, when given, is the photo's whole file content
    // (an upload hands over the bytes it has just written).
    virtual bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                                       std::optional<std::string_view> sourceBytes,
                                       const std::string& sourcePath, int maxWidth, int maxHeight) = 0;

    // Several files of one photo (its thumbnail and preview) at once, from one decode: true when every one
    // was written. A resizer that cannot make them at once answers false, having written nothing under
    // their names, and the caller makes them one by one (the default).
    virtual bool resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                        std::optional<std::string_view> sourceBytes,
                                        const std::string& sourcePath) {
        (void)outputs;
        (void)sourceBytes;
        (void)sourcePath;
        return false;
    }
};

}  // namespace quorvel
