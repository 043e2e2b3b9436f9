#pragma once

#include <chrono>

#include <string>

#include "platform_channel/client/method_channel.hpp"
#include "src/features/image_processing/data/native/native_plugin_host.hpp"

namespace quorvel {

// The application's side of the channel "quorvel/pixmill": one "processImage" call per output file.
class NativeImageProcessingBridge {
  public:
    static constexpr const char* channelName = "quorvel/pixmill";
    // How long a call waits for the plugin's answer. Past it, the call fails (the in-process resizer then
    // makes the file) and a late answer is dropped: a plugin that hangs never holds up an upload for long.
    static constexpr std::chrono::seconds defaultReplyTimeout{60};

    explicit NativeImageProcessingBridge(NativePluginHost& host,
                                         std::chrono::milliseconds replyTimeout = defaultReplyTimeout);

    // Asks the plugin to write outputPath from sourcePath (longest side at most longestSide, JPEG quality),
    // both numbers sent as decimal text, and waits for its answer: the path of the written file (the reply
    // text, or outputPath when the reply carries no value). Blocking: call it from a worker thread, never
    // from the host's platform thread (InvalidStateError).
    //
    // Throws platform_channel::PlatformChannelException when the plugin answers with an error,
    // platform_channel::MissingPluginException when no plugin answers, InvalidStateError
    // "Réponse inattendue du plugin natif: " + the reply for any other reply, and InvalidStateError
    // "Pas de réponse du plugin natif après <n> ms" when no answer comes in time.
    std::string process(int quality, int longestSide, const std::string& outputPath,
                        const std::string& sourcePath);

  private:
    NativePluginHost& _host;
    const std::chrono::milliseconds _replyTimeout;
    platform_channel::MethodChannel _channel;
};

}  // namespace quorvel
