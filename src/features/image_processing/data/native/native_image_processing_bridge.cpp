#include "src/features/image_processing/data/native/native_image_processing_bridge.hpp"

#include <future>
#include <memory>

#include "platform_channel/client/channel_exceptions.hpp"
#include "platform_channel/client/method_result_functions.hpp"
#include "src/core/errors/invalid_state_error.hpp"

namespace quorvel {

using platform_channel::EncodableMap;
using platform_channel::EncodableValue;

namespace {

constexpr const char* methodName = "processImage";

}  // namespace

NativeImageProcessingBridge::NativeImageProcessingBridge(NativePluginHost& host,
                                                         std::chrono::milliseconds replyTimeout)
    : _host(host)
    , _replyTimeout(replyTimeout)
    , _channel(&host.messenger(), channelName, &platform_channel::StandardMethodCodec::instance()) {}

std::string NativeImageProcessingBridge::process(int quality, int longestSide, const std::string& outputPath,
                                                 const std::string& sourcePath) {
    if (_host.runsOnPlatformThread()) {
        throw InvalidStateError("The native image plugin cannot be waited for on the platform thread");
    }
    const EncodableMap arguments{
        {EncodableValue("sourcePath"), EncodableValue(sourcePath)},
        {EncodableValue("outputPath"), EncodableValue(outputPath)},
        {EncodableValue("maxDimension"), EncodableValue(std::to_string(longestSide))},
        {EncodableValue("jpegQuality"), EncodableValue(std::to_string(quality))},
    };
    auto answer = std::make_shared<std::promise<EncodableValue>>();
    std::future<EncodableValue> reply = answer->get_future();
    _channel.invokeMethod(
        methodName, EncodableValue(arguments),
        std::make_unique<platform_channel::MethodResultFunctions>(
            [answer](const EncodableValue& result) { answer->set_value(result); },
            [answer](std::string_view code, std::string_view message, const EncodableValue& details) {
                answer->set_exception(std::make_exception_ptr(platform_channel::PlatformChannelException(
                    std::string(code), std::string(message), details)));
            },
            [answer] {
                answer->set_exception(std::make_exception_ptr(
                    platform_channel::MissingPluginException(methodName, channelName)));
            }));
    if (reply.wait_for(_replyTimeout) != std::future_status::ready) {
        // The answer, should it come, goes to the promise that the reply handlers share, and nowhere else.
        throw InvalidStateError("Pas de réponse du plugin natif après " + std::to_string(_replyTimeout.count()) +
                                " ms");
    }
    const EncodableValue value = reply.get();
    if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !text->empty()) {
        return *text;
    }
    if (value.isNone()) {
        return outputPath;
    }
    throw InvalidStateError("Réponse inattendue du plugin natif: " + platform_channel::toText(value));
}

}  // namespace quorvel
