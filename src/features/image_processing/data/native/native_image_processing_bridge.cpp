/*
 * Turns asynchronous calls to the native image plugin into blocking ones that return the paths of
 * the written files. process sends one output and processOutputs several for the same source; both
 * build their arguments with outputArguments and wait in _invoke, which hands the reply over
 * through a promise and its future. Channel errors, a missing plugin and a timeout all surface as
 * exceptions in the calling thread, which must not be the platform thread.
 */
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

// Method names must outlive the call: the handler for a missing plugin captures the bare pointer
// and may run after _invoke has timed out and returned. String literals meet this.
constexpr const char* methodName = "processImage";
constexpr const char* severalOutputsMethodName = "processImageOutputs";

// Numbers travel as decimal text, so a quality of 85 is sent as "85". The source path is left to
// the callers, as several outputs share one.
EncodableMap outputArguments(int quality, int longestSide, const std::string& outputPath) {
    return {
        {EncodableValue("outputPath"), EncodableValue(outputPath)},
        {EncodableValue("maxDimension"), EncodableValue(std::to_string(longestSide))},
        {EncodableValue("jpegQuality"), EncodableValue(std::to_string(quality))},
    };
}

[[noreturn]] void throwUnexpected(const EncodableValue& value) {
    throw InvalidStateError("Réponse inattendue du plugin natif: " + platform_channel::toText(value));
}

}  // namespace

NativeImageProcessingBridge::NativeImageProcessingBridge(NativePluginHost& host,
                                                         std::chrono::milliseconds replyTimeout)
    : _host(host)
    , _replyTimeout(replyTimeout)
    , _channel(&host.messenger(), channelName, &platform_channel::StandardMethodCodec::instance()) {}

std::string NativeImageProcessingBridge::process(int quality, int longestSide, const std::string& outputPath,
                                                 const std::string& sourcePath) {
    EncodableMap arguments = outputArguments(quality, longestSide, outputPath);
    arguments.emplace(EncodableValue("sourcePath"), EncodableValue(sourcePath));
    const EncodableValue value = _invoke(methodName, EncodableValue(std::move(arguments)));
    // A non-empty string is taken as the written path and a null reply as success at outputPath;
    // anything else, an empty string included, throws.
    if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !text->empty()) {
        return *text;
    }
    if (value.isNone()) {
        return outputPath;
    }
    throwUnexpected(value);
}

std::vector<std::string> NativeImageProcessingBridge::processOutputs(const std::vector<Output>& outputs,
                                                                     const std::string& sourcePath) {
    platform_channel::EncodableList list;
    for (const Output& output : outputs) {
        list.emplace_back(outputArguments(output.quality, output.longestSide, output.outputPath));
    }
    const EncodableMap arguments{
        {EncodableValue("sourcePath"), EncodableValue(sourcePath)},
        {EncodableValue("outputs"), EncodableValue(std::move(list))},
    };
    const EncodableValue value = _invoke(severalOutputsMethodName, EncodableValue(arguments));
    const auto* replies = std::get_if<platform_channel::EncodableList>(&value);
    // Only the count ties replies to outputs: two replies for three outputs throw, and an empty
    // outputs needs an empty list back. Unlike in process, a null entry is refused, and one bad
    // entry fails the whole call.
    if (replies == nullptr || replies->size() != outputs.size()) {
        throwUnexpected(value);
    }
    std::vector<std::string> written;
    for (const EncodableValue& reply : *replies) {
        const auto* text = std::get_if<std::string>(&reply);
        if (text == nullptr || text->empty()) {
            throwUnexpected(value);
        }
        written.push_back(*text);
    }
    return written;
}

EncodableValue NativeImageProcessingBridge::_invoke(const char* method, EncodableValue arguments) {
    // Checked before anything is sent, so a refused call starts no work in the plugin.
    if (_host.runsOnPlatformThread()) {
        throw InvalidStateError("The native image plugin cannot be waited for on the platform thread");
    }
    auto answer = std::make_shared<std::promise<EncodableValue>>();
    std::future<EncodableValue> reply = answer->get_future();
    _channel.invokeMethod(
        method, std::move(arguments),
        std::make_unique<platform_channel::MethodResultFunctions>(
            [answer](const EncodableValue& result) { answer->set_value(result); },
            [answer](std::string_view code, std::string_view message, const EncodableValue& details) {
                answer->set_exception(std::make_exception_ptr(platform_channel::PlatformChannelException(
                    std::string(code), std::string(message), details)));
            },
            [answer, method] {
                answer->set_exception(
                    std::make_exception_ptr(platform_channel::MissingPluginException(method, channelName)));
            }));
    if (reply.wait_for(_replyTimeout) != std::future_status::ready) {
        // The answer, should it come, goes to the promise that the reply handlers share, and nowhere else.
        throw InvalidStateError("Pas de réponse du plugin natif après " +
                                std::to_string(_replyTimeout.count()) + " ms");
    }
    // Rethrows here, in the waiting thread, the exception that an error handler stored in the
    // promise.
    return reply.get();
}

}  // namespace quorvel
