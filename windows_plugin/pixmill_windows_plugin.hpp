#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform_channel/client/method_channel.hpp"
#include "platform_channel/client/plugin.hpp"
#include "platform_channel/client/plugin_registrar.hpp"
#include "windows_plugin/hresult.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace pixmill {

// The plugin: serves "processImage" (one output) and "processImageOutputs" (several outputs of one photo
// from one decode, see HandleMethodCall) on the channel "quorvel/pixmill". Every accepted call runs the
// image pipeline on a new detached thread, which answers the call itself.
class PixmillWindowsPlugin : public platform_channel::Plugin {
  public:
    static constexpr const char* channelName = "quorvel/pixmill";

    // Runs a function on a new detached thread; a failure (hr::outOfMemory) when none can be started.
    using ThreadStarter = std::function<HRESULT(std::function<void()> work)>;
    // The most outputs one "processImageOutputs" call may ask for.
    static constexpr std::size_t maxOutputs = 8;
    // The image pipeline: ProcessImageFile for one output, ProcessImageOutputs for several.
    using ImageProcessor =
        std::function<HRESULT(const std::filesystem::path& sourcePath, std::span<const ImageOutput> outputs)>;

    // Creates the channel with the standard method codec on the registrar's messenger, a plugin that
    // shares it, routes the channel's calls to that plugin, and hands the plugin over to the registrar.
    static void RegisterWithRegistrar(platform_channel::PluginRegistrar* registrar);

    explicit PixmillWindowsPlugin(std::shared_ptr<platform_channel::MethodChannel> channel,
                                  ThreadStarter startThread = startDetachedThread,
                                  ImageProcessor processImage = defaultImageProcessor());
    // Lets go of the channel: later calls find no handler.
    ~PixmillWindowsPlugin() override;
    PixmillWindowsPlugin(const PixmillWindowsPlugin&) = delete;
    PixmillWindowsPlugin& operator=(const PixmillWindowsPlugin&) = delete;

    // On the platform thread. Answers at once for an unknown method ("not implemented") and for bad
    // arguments ("invalid_args"); otherwise starts the work and returns.
    //
    // "processImage" takes a map of "sourcePath", "outputPath", "maxDimension" and "jpegQuality" and
    // answers the output path as sent. "processImageOutputs" takes a map of "sourcePath" and "outputs", a
    // list of 1 to maxOutputs maps of "outputPath", "maxDimension" and "jpegQuality" (read like those of
    // "processImage", with the same defaults and limits), and answers the list of output paths as sent, in
    // their order; a failure is the same "native_error" answer.
    void HandleMethodCall(const platform_channel::MethodCall& call,
                          std::unique_ptr<platform_channel::MethodResult> result);

    static HRESULT startDetachedThread(std::function<void()> work);
    static ImageProcessor defaultImageProcessor();

  private:
    std::shared_ptr<platform_channel::MethodChannel> _channel;
    ThreadStarter _startThread;
    ImageProcessor _processImage;
};

}  // namespace pixmill
