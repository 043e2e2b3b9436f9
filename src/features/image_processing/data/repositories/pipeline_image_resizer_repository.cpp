/*
 * Turns resize requests into the plugin pipeline's output descriptions and runs that pipeline
 * directly, without a channel. The single-file method goes through the several-files one, so
 * validation, conversion and error handling sit in one place.
 */
#include "src/features/image_processing/data/repositories/pipeline_image_resizer_repository.hpp"

#include <algorithm>
#include <vector>

#include "src/core/util/utf8_path.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace quorvel {

bool PipelineImageResizerRepository::resizeAndRotateToFile(const std::string& outputPath, int quality,
                                                           std::optional<std::string_view> sourceBytes,
                                                           const std::string& sourcePath, int maxWidth,
                                                           int maxHeight) {
    // The span covers this one local, which outlives the blocking call.
    const ResizedFile output{outputPath, quality, maxWidth, maxHeight};
    return resizeAndRotateToFiles({&output, 1}, sourceBytes, sourcePath);
}

bool PipelineImageResizerRepository::resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                                            std::optional<std::string_view> sourceBytes,
                                                            const std::string& sourcePath) {
    (void)sourceBytes;
    try {
        std::vector<pixmill::ImageOutput> imageOutputs;
        for (const ResizedFile& output : outputs) {
            // Boxes are checked while the list is built, before the pipeline runs: one bad box
            // refuses the whole request and nothing is written.
            if (output.maxWidth < 1 || output.maxHeight < 1) {
                return false;
            }
            // A 1920 by 1080 box is passed on as a longest side of 1080.
            imageOutputs.push_back(pixmill::ImageOutput{pathFromUtf8(output.outputPath),
                                                        std::min(output.maxWidth, output.maxHeight),
                                                        output.quality});
        }
        const std::filesystem::path source = pathFromUtf8(sourcePath);
        if (imageOutputs.size() == 1) {  // decoded at the scale of its own box
            const pixmill::ImageOutput& output = imageOutputs.front();
            return pixmill::ProcessImageFile(source, output.outputPath, output.maxDimension,
                                             output.jpegQuality) == pixmill::hr::ok;
        }
        // An empty request gives false without calling the pipeline.
        return !imageOutputs.empty() && pixmill::ProcessImageOutputs(source, imageOutputs) == pixmill::hr::ok;
    } catch (...) {
        // Exceptions, such as a failed allocation, become the same false as a pipeline error.
        return false;
    }
}

}  // namespace quorvel
