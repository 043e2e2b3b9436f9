#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform_channel/client/method_result.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace pixmill {

// One accepted "processImage" or "processImageOutputs" call, built on the platform thread and handed over
// to its worker thread, which answers through result and then destroys the request.
struct ProcessImageRequest {
    std::filesystem::path sourcePath;
    // At least one (exactly one for "processImage"); sizes at least 1, qualities 1 to 100.
    std::vector<ImageOutput> outputs;
    // Each "outputPath" exactly as received, in the order of outputs, sent back on success: as a list for
    // "processImageOutputs", as the one text for "processImage".
    std::vector<std::string> replyPaths;
    bool repliesWithList{false};
    std::unique_ptr<platform_channel::MethodResult> result;
};

}  // namespace pixmill
