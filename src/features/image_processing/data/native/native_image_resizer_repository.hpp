#pragma once

#include <atomic>

#include "src/core/log/ilog_repository.hpp"
#include "src/features/image_processing/data/native/native_image_processing_bridge.hpp"
#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel {

// The resizer tried first: hands the work to the native plugin through the bridge. Its result tells
// whether the file that the plugin names exists; failures are logged and give false, and the in-process
// resizer then makes the file.
class NativeImageResizerRepository final : public IImageResizerRepository {
  public:
    static constexpr const char* channelErrorMessage =
        "Erreur du plugin natif lors du redimensionnement d'image";
    static constexpr const char* missingPluginMessage =
        "Plugin natif non enregistré lors du redimensionnement d'image";
    static constexpr const char* unexpectedErrorMessage =
        "Erreur inattendue lors du redimensionnement d'image";

    NativeImageResizerRepository(NativeImageProcessingBridge& bridge, ILogRepository& logRepository);

    // False at once, without a call, when the source file is missing. The output's folder is made first
    // (a failure there is thrown). The longest side sent is the smaller of the two box sides. The plugin is
    // asked for a hidden temporary file beside the output, which becomes the output once the plugin says
    // it is written; a late answer, after the bridge's bound, never reaches the output's name.
    bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight) override;

    // Every output in one call, from one decode, written and renamed into place like one output above;
    // false when any is not written (the caller then makes them one by one). A plugin without that call
    // answers false at once, then and from then on, with nothing logged: the calls one by one say what
    // is wrong.
    bool resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                std::optional<std::string_view> sourceBytes,
                                const std::string& sourcePath) override;

  private:
    // Logs the failure being handled.
    void _logFailure();

    NativeImageProcessingBridge& _bridge;
    ILogRepository& _logRepository;
    std::atomic<bool> _severalOutputsUnsupported{false};
};

}  // namespace quorvel
