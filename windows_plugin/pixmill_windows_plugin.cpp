#include "windows_plugin/pixmill_windows_plugin.hpp"

#include <new>

#include "windows_plugin/argument_readers.hpp"
#include "windows_plugin/platform/files.hpp"
#include "windows_plugin/platform/thread.hpp"
#include "windows_plugin/process_image_file.hpp"
#include "windows_plugin/process_image_request.hpp"

namespace pixmill {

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
        outcome =
            processImage(request.sourcePath, request.outputPath, request.maxDimension, request.jpegQuality);
    } catch (const std::bad_alloc&) {
        outcome = hr::outOfMemory;
    } catch (...) {
        outcome = hr::fail;
    }
    if (failed(outcome)) {
        answerFailure(*request.result, outcome);
    } else {
        request.result->success(EncodableValue(request.replyPath));
    }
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
    return ProcessImageFile;
}

void PixmillWindowsPlugin::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.methodName() != "processImage") {
        result->notImplemented();
        return;
    }
    const auto* arguments = std::get_if<EncodableMap>(&call.arguments());
    if (arguments == nullptr) {
        result->error("invalid_args", "Arguments attendus non fournis");
        return;
    }
    const std::string sourcePath = GetStringArgument(*arguments, "sourcePath");
    const std::string outputPath = GetStringArgument(*arguments, "outputPath");
    if (sourcePath.empty() || outputPath.empty()) {
        result->error("invalid_args", "sourcePath ou outputPath manquant");
        return;
    }

    auto request = std::make_shared<ProcessImageRequest>();
    // The host's UTF-8 text as paths of this platform (UTF-16 on Windows); text that does not convert
    // gives an empty path, which the pipeline then fails to open.
    request->sourcePath = platform::pathFromUtf8(sourcePath);
    request->outputPath = platform::pathFromUtf8(outputPath);
    request->maxDimension = GetIntArgument(*arguments, "maxDimension", 1920);
    if (request->maxDimension < 1) {
        request->maxDimension = 1920;
    }
    const std::int32_t quality = GetIntArgument(*arguments, "jpegQuality", 90);
    request->jpegQuality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    request->replyPath = outputPath;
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
