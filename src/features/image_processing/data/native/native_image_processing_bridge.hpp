#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform_channel/client/method_channel.hpp"
#include "src/features/image_processing/data/native/native_plugin_host.hpp"

namespace quorvel {

// The application's side of the channel "quorvel/pixmill": "processImage" for one output file,
// "processImageOutputs" for several outputs of one photo from one decode.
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

    struct Output {
        std::string outputPath;
        int longestSide;
        int quality;
    };
    // Asks the plugin to write every output from one decode of sourcePath ("sourcePath", and "outputs": a
    // map per output of the three arguments of process), and waits for its answer: the written paths, one
    // per output in their order (the reply's list of texts). The same failures as process, a plugin without
    // the method included (MissingPluginException); a reply that is not a list of as many non-empty texts
    // is InvalidStateError "Réponse inattendue du plugin natif: " + the reply.
    std::vector<std::string> processOutputs(const std::vector<Output>& outputs,
                                            const std::string& sourcePath);

  private:
    // Sends the call and waits for its answer (see process for the failures).
    platform_channel::EncodableValue _invoke(const char* method, platform_channel::EncodableValue arguments);

    NativePluginHost& _host;
    const std::chrono::milliseconds _replyTimeout;
    platform_channel::MethodChannel _channel;
};

}  // namespace quorvel
