#pragma once

#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel {

// The in-process resizer where the portable one has no JPEG library (Windows): the native plugin's own
// pipeline, called in this process over the system's imaging backend. Each file is the one the plugin
// writes: turned upright, its longest side at most the smaller of the box's sides, without metadata,
// written under a temporary name and renamed into place. The photo is read from its file (the bytes of an
// upload are on disk by then). Blocking and CPU-bound: run it on the work pool; calls share nothing.
class PipelineImageResizerRepository final : public IImageResizerRepository {
  public:
    // True only when the output file was written; every failure gives false, silently.
    bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight) override;

    // Every output from one decode of the photo; true when all were written.
    bool resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                std::optional<std::string_view> sourceBytes,
                                const std::string& sourcePath) override;
};

}  // namespace quorvel
