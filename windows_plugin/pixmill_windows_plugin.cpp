#include "windows_plugin/pixmill_windows_plugin.hpp"

#include <new>

#include "windows_plugin/argument_readers.hpp"
#include "windows_plugin/platform/files.hpp"
#include "windows_plugin/platform/thread.hpp"
#include "windows_plugin/process_image_file.hpp"
#include "windows_plugin/process_image_request.hpp"

namespace pixmill {

using platform_channel::EncodableList;
using platform_channel::EncodableMap;
using platform_channel::EncodableValue;
using platform_channel::MethodCall;
using platform_channel::MethodResult;

namespace {

constexpr const char* failureMessage = "Echec du traitement";

void answerFailure(MethodResult& result, HRESULT failure) {
    result.error("native_error", failureMessage, EncodableValue(static_cast<std::int64_t>(failure)));
}

// Runs on the request's worker thread: nothing may escape it (that would end the host's process), so a
// pipeline that throws is answered as a failure like any other.
void runRequest(ProcessImageRequest& request, const PixmillWindowsPlugin::ImageProcessor& processImage) {
    HRESULT outcome = hr::fail;
    try {
        outcome = processImage(request.sourcePath, request.outputs);
    } catch (const std::bad_alloc&) {
        outcome = hr::outOfMemory;
    } catch (...) {
        outcome = hr::fail;
    }
    if (failed(outcome)) {
        answerFailure(*request.result, outcome);
    } else {
        request.result->success(
            request.repliesWithList
                ? EncodableValue(EncodableList(request.replyPaths.begin(), request.replyPaths.end()))
                : EncodableValue(request.replyPaths.front()));
    }
}

// One output's "outputPath", "maxDimension" and "jpegQuality" from a map; false when the path is empty or
// missing.
bool readOutput(const EncodableMap& arguments, ProcessImageRequest& request) {
    const std::string outputPath = GetStringArgument(arguments, "outputPath");
    if (outputPath.empty()) {
        return false;
    }
    ImageOutput output;
    // The host's UTF-8 text as a path of this platform (UTF-16 on Windows); text that does not convert
    // gives an empty path, which the pipeline then fails to open.
    output.outputPath = platform::pathFromUtf8(outputPath);
    output.maxDimension = GetIntArgument(arguments, "maxDimension", 1920);
    if (output.maxDimension < 1) {
        output.maxDimension = 1920;
    }
    const std::int32_t quality = GetIntArgument(arguments, "jpegQuality", 90);
    output.jpegQuality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    request.outputs.push_back(std::move(output));
    request.replyPaths.push_back(outputPath);
    return true;
}

// The outputs of "processImageOutputs": its "outputs" list, each entry a map read like "processImage"'s.
bool readOutputList(const EncodableMap& arguments, ProcessImageRequest& request) {
    const auto found = arguments.find(EncodableValue("outputs"));
    const auto* list = found == arguments.end() ? nullptr : std::get_if<EncodableList>(&found->second);
    if (list == nullptr || list->empty()) {
        return false;
    }
    for (const EncodableValue& entry : *list) {
        const auto* output = std::get_if<EncodableMap>(&entry);
        if (output == nullptr || !readOutput(*output, request)) {
            return false;
        }
    }
    request.repliesWithList = true;
    return true;
}

}  // namespace

void PixmillWindowsPlugin::RegisterWithRegistrar(platform_channel::PluginRegistrar* registrar) {
    auto channel = std::make_shared<platform_channel::MethodChannel>(
        registrar->messenger(), channelName, &platform_channel::StandardMethodCodec::instance());
    auto plugin = std::make_unique<PixmillWindowsPlugin>(channel);
    PixmillWindowsPlugin* handler = plugin.get();  // the registrar owns it; the channel only refers to it
    channel->setMethodCallHandler([handler](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        handler->HandleMethodCall(call, std::move(result));
    });
    registrar->addPlugin(std::move(plugin));
}

PixmillWindowsPlugin::PixmillWindowsPlugin(std::shared_ptr<platform_channel::MethodChannel> channel,
                                           ThreadStarter startThread, ImageProcessor processImage)
    : _channel(std::move(channel))
    , _startThread(std::move(startThread))
    , _processImage(std::move(processImage)) {}

PixmillWindowsPlugin::~PixmillWindowsPlugin() {
    _channel->setMethodCallHandler(nullptr);
}

HRESULT PixmillWindowsPlugin::startDetachedThread(std::function<void()> work) {
    platform::Thread thread;
    const HRESULT result = platform::Thread::start(std::move(work), thread);
    thread.detach();
    return result;
}

PixmillWindowsPlugin::ImageProcessor PixmillWindowsPlugin::defaultImageProcessor() {
    return [](const std::filesystem::path& sourcePath, std::span<const ImageOutput> outputs) {
        if (outputs.size() == 1) {
            return ProcessImageFile(sourcePath, outputs.front().outputPath, outputs.front().maxDimension,
                                    outputs.front().jpegQuality);
        }
        return ProcessImageOutputs(sourcePath, outputs);
    };
}

void PixmillWindowsPlugin::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
    const bool several = call.methodName() == "processImageOutputs";
    if (call.methodName() != "processImage" && !several) {
        result->notImplemented();
        return;
    }
    const auto* arguments = std::get_if<EncodableMap>(&call.arguments());
    if (arguments == nullptr) {
        result->error("invalid_args", "Arguments attendus non fournis");
        return;
    }
    auto request = std::make_shared<ProcessImageRequest>();
    const std::string sourcePath = GetStringArgument(*arguments, "sourcePath");
    if (sourcePath.empty() ||
        !(several ? readOutputList(*arguments, *request) : readOutput(*arguments, *request))) {
        result->error("invalid_args", "sourcePath ou outputPath manquant");
        return;
    }
    if (request->outputs.size() > maxOutputs) {
        result->error("invalid_args",
                      "Trop de sorties demandées (au plus " + std::to_string(maxOutputs) + ")");
        return;
    }
    request->sourcePath = platform::pathFromUtf8(sourcePath);
    request->result = std::move(result);

    // The worker thread becomes the request's only owner; if no thread can be started the request is
    // still here to be answered.
    HRESULT started = hr::outOfMemory;
    try {
        started =
            _startThread([request, processImage = _processImage] { runRequest(*request, processImage); });
    } catch (...) {
        started = hr::outOfMemory;
    }
    if (failed(started)) {
        answerFailure(*request->result, started);
    }
}

}  // namespace pixmill
