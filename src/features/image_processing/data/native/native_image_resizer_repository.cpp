#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"

#include <algorithm>
#include <filesystem>

#include "platform_channel/client/channel_exceptions.hpp"
#include "src/core/util/staged_file.hpp"

namespace quorvel {

NativeImageResizerRepository::NativeImageResizerRepository(NativeImageProcessingBridge& bridge,
                                                           ILogRepository& logRepository)
    : _bridge(bridge), _logRepository(logRepository) {}

bool NativeImageResizerRepository::resizeAndRotateToFile(const std::string& outputPath, int quality,
                                                         std::optional<std::string_view>,
                                                         const std::string& sourcePath, int maxWidth,
                                                         int maxHeight) {
    // The plugin reads the photo from its path; the bytes are never sent.
    std::error_code error;
    if (!std::filesystem::is_regular_file(sourcePath, error)) {
        return false;
    }
    // The last level only (thumb/, preview/): the plugin would otherwise make every missing folder, a
    // patient folder renamed or deleted meanwhile included.
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    if (!folder.empty()) {
        createFolderLevel(folder);
    }
    try {
        const std::string written =
            _bridge.process(quality, std::min(maxWidth, maxHeight), outputPath, sourcePath);
        return std::filesystem::exists(written);
    } catch (const platform_channel::PlatformChannelException&) {
        _logRepository.logException(channelErrorMessage, std::current_exception());
    } catch (const platform_channel::MissingPluginException&) {
        _logRepository.logException(missingPluginMessage, std::current_exception());
    } catch (...) {
        _logRepository.logException(unexpectedErrorMessage, std::current_exception());
    }
    return false;
}

}  // namespace quorvel
