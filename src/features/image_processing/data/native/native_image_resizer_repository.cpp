#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"

#include <algorithm>
#include <filesystem>

#include "platform_channel/client/channel_exceptions.hpp"
#include "src/core/photo_library/temporary_names.hpp"
#include "src/core/platform/staged_file.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// The plugin writes through a temporary file of its own beside the output, named by the same rule.
constexpr std::size_t pluginTemporaryNameBytes = TemporaryNames::overheadBytes;

}  // namespace

NativeImageResizerRepository::NativeImageResizerRepository(NativeImageProcessingBridge& bridge,
                                                           ILogRepository& logRepository)
    : _bridge(bridge), _logRepository(logRepository) {}

bool NativeImageResizerRepository::resizeAndRotateToFile(const std::string& outputPath, int quality,
                                                         std::optional<std::string_view>,
                                                         const std::string& sourcePath, int maxWidth,
                                                         int maxHeight) {
    // The plugin reads the photo from its path; the bytes are never sent.
    std::error_code error;
    if (!fs::is_regular_file(sourcePath, error)) {
        return false;
    }
    // The last level only (thumb/, preview/): the plugin would otherwise make every missing folder, a
    // patient folder renamed or deleted meanwhile included.
    const fs::path output(outputPath);
    const fs::path folder = output.parent_path();
    if (!folder.empty()) {
        createFolderLevel(folder);
    }
    // The plugin writes under a hidden temporary name, which gets the output's name here, while the caller
    // still holds the photo's locks, and only when the plugin answered in time. A plugin that answers after
    // the bridge gave up (the locks released, the photo maybe deleted meanwhile) leaves a hidden file that
    // the next start removes, never a thumbnail that outlives its photo.
    const fs::path staged = temporaryPath(folder, output.filename().string(), pluginTemporaryNameBytes);
    try {
        const std::string written =
            _bridge.process(quality, std::min(maxWidth, maxHeight), staged.string(), sourcePath);
        if (written != staged.string()) {
            fs::remove(staged, error);  // written elsewhere: nothing of the plugin's is left here
            return fs::exists(written);
        }
        fs::rename(staged, output, error);
        if (error == std::errc::no_such_file_or_directory) {
            return false;  // the plugin answered but wrote nothing
        }
        if (error) {
            throw fs::filesystem_error("Cannot rename", staged, output, error);
        }
        return true;
    } catch (const platform_channel::PlatformChannelException&) {
        _logRepository.logException(channelErrorMessage, std::current_exception());
    } catch (const platform_channel::MissingPluginException&) {
        _logRepository.logException(missingPluginMessage, std::current_exception());
    } catch (...) {
        _logRepository.logException(unexpectedErrorMessage, std::current_exception());
    }
    fs::remove(staged, error);
    return false;
}

}  // namespace quorvel
