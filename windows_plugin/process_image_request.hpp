#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform_channel/client/method_result.hpp"

namespace pixmill {

// One accepted "processImage" call, built on the platform thread and handed over to its worker thread,
// which answers through result and then destroys the request.
struct ProcessImageRequest {
    std::filesystem::path sourcePath;
    std::filesystem::path outputPath;
    std::int32_t maxDimension{1920};  // at least 1
    std::int32_t jpegQuality{90};     // 1 to 100
    std::string replyPath;            // "outputPath" exactly as received, sent back on success
    std::unique_ptr<platform_channel::MethodResult> result;
};

}  // namespace pixmill
