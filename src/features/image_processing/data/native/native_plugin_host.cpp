/*
 * Starts the engine and its messenger, then looks for the plugin library in the given folder and
 * runs its registration function on the platform thread. A missing library or export is logged as
 * a warning and ends the constructor early, leaving a usable host with no plugin registered.
 */
#include "src/features/image_processing/data/native/native_plugin_host.hpp"

#include "platform_channel/host/dynamic_library.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace {

constexpr const char* logPrefix = "[DEBUG] NativePluginHost: ";

using RegistrationFunction = void (*)(QvPluginRegistrarRef);

}  // namespace

std::filesystem::path NativePluginHost::executableDirectory() {
    return platform_channel::programFolder();
}

NativePluginHost::NativePluginHost(const std::filesystem::path& directory, ILogRepository& logRepository)
    : _logRepository(logRepository)
    , _engine([&logRepository](const std::exception_ptr& error) {
        logRepository.logException(std::string(logPrefix) + "Error on the platform thread", error);
    })
    , _messenger(_engine.messenger()) {
    // The platform's own file name for the library is joined to the folder, so the full path is
    // opened rather than a bare name.
    const std::filesystem::path path =
        directory / pathFromUtf8(platform_channel::DynamicLibrary::fileName(libraryName));
    std::string error;
    const auto library = platform_channel::DynamicLibrary::open(path, error);
    if (!library) {
        _logRepository.logWarning(std::string(logPrefix) + "Native image plugin not loaded (" + error +
                                  "); images are resized in-process");
        return;
    }
    const auto registerPlugin = reinterpret_cast<RegistrationFunction>(library->symbol(registrationExport));
    if (registerPlugin == nullptr) {
        _logRepository.logWarning(std::string(logPrefix) + "Native image plugin " + utf8Of(path) +
                                  " has no " + registrationExport + "; images are resized in-process");
        return;
    }
    QvPluginRegistrarRef registrar = _engine.registrarForPlugin(pluginName);
    // Registration is handed to the platform thread, not run on the constructing thread.
    _engine.runOnPlatformThread([registerPlugin, registrar] { registerPlugin(registrar); });
    _pluginRegistered = true;
    _logRepository.logInfo(std::string(logPrefix) + "Native image plugin registered from " + utf8Of(path));
}

// Members go in reverse order, the messenger before the engine it came from; the log repository
// must outlive both.
NativePluginHost::~NativePluginHost() = default;

}  // namespace quorvel
