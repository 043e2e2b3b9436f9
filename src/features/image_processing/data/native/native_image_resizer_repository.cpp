#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform_channel/client/channel_exceptions.hpp"
#include "src/core/photo_library/temporary_names.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// The plugin writes through a temporary file of its own beside the output, named by the same rule.
constexpr std::size_t pluginTemporaryNameBytes = TemporaryNames::overheadBytes;

// An output that the plugin is asked to write under a hidden temporary name beside it; the name becomes
// the output's once the plugin answered, while the caller still holds the photo's locks, and only when it
// answered in time. A plugin that answers after the bridge gave up (the locks released, the photo maybe
// deleted meanwhile) leaves a hidden file that the next start removes, never a thumbnail that outlives its
// photo.
struct StagedOutput {
    fs::path output;
    fs::path staged;

    // Makes the output's folder, the last level only (thumb/, preview/): the plugin would otherwise make
    // every missing folder, a patient folder renamed or deleted meanwhile included.
    explicit StagedOutput(const std::string& outputPath) : output(pathFromUtf8(outputPath)) {
        const fs::path folder = output.parent_path();
        if (!folder.empty()) {
            createFolderLevel(folder);
        }
        staged = temporaryPath(folder, utf8Of(output.filename()), pluginTemporaryNameBytes);
    }

    // The plugin's file under the output's name; false when the plugin wrote nothing.
    [[nodiscard]] bool commit() const {
        std::error_code error;
        fs::rename(staged, output, error);
        if (error == std::errc::no_such_file_or_directory) {
            return false;
        }
        if (error) {
            throw fs::filesystem_error("Cannot rename", staged, output, error);
        }
        return true;
    }

    void discard() const {
        std::error_code error;
        fs::remove(staged, error);
    }
};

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
    if (!fs::is_regular_file(pathFromUtf8(sourcePath), error)) {
        return false;
    }
    const StagedOutput staged(outputPath);
    try {
        const std::string stagedPath = utf8Of(staged.staged);
        const std::string written =
            _bridge.process(quality, std::min(maxWidth, maxHeight), stagedPath, sourcePath);
        if (written != stagedPath) {
            staged.discard();  // written elsewhere: nothing of the plugin's is left here
            return fs::exists(pathFromUtf8(written));
        }
        return staged.commit();
    } catch (...) {
        _logFailure();
    }
    staged.discard();
    return false;
}

bool NativeImageResizerRepository::resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                                          std::optional<std::string_view>,
                                                          const std::string& sourcePath) {
    std::error_code error;
    if (_severalOutputsUnsupported || outputs.empty() ||
        !fs::is_regular_file(pathFromUtf8(sourcePath), error)) {
        return false;
    }
    std::vector<StagedOutput> staged;
    std::vector<NativeImageProcessingBridge::Output> requested;
    for (const ResizedFile& output : outputs) {
        staged.emplace_back(output.outputPath);
        requested.push_back(NativeImageProcessingBridge::Output{
            utf8Of(staged.back().staged), std::min(output.maxWidth, output.maxHeight), output.quality});
    }
    bool written = false;
    try {
        const std::vector<std::string> replies = _bridge.processOutputs(requested, sourcePath);
        written = std::equal(
            replies.begin(), replies.end(), requested.begin(),
            [](const std::string& reply, const auto& output) { return reply == output.outputPath; });
        // Each file under its name once all were written; a commit that fails leaves the rest to the calls
        // one by one.
        for (const StagedOutput& output : staged) {
            written = written && output.commit();
        }
    } catch (const platform_channel::MissingPluginException&) {
        _severalOutputsUnsupported = true;  // an older plugin, or none: one call per output
    } catch (...) {
        _logFailure();
    }
    for (const StagedOutput& output : staged) {
        output.discard();
    }
    return written;
}

void NativeImageResizerRepository::_logFailure() {
    try {
        throw;
    } catch (const platform_channel::PlatformChannelException&) {
        _logRepository.logException(channelErrorMessage, std::current_exception());
    } catch (const platform_channel::MissingPluginException&) {
        _logRepository.logException(missingPluginMessage, std::current_exception());
    } catch (...) {
        _logRepository.logException(unexpectedErrorMessage, std::current_exception());
    }
}

}  // namespace quorvel
