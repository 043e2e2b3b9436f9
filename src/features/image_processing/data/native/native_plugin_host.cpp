#include "src/features/image_processing/data/native/native_plugin_host.hpp"

#include <system_error>

#include "platform_channel/host/dynamic_library.hpp"

namespace quorvel {

namespace {

constexpr const char* logPrefix = "[DEBUG] NativePluginHost: ";

using RegistrationFunction = void (*)(QvPluginRegistrarRef);

}  // namespace

std::filesystem::path NativePluginHost::executableDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : executable.parent_path();
}

NativePluginHost::NativePluginHost(const std::filesystem::path& directory, ILogRepository& logRepository)
    : _logRepository(logRepository)
    , _engine([&logRepository](const std::exception_ptr& error) {
        logRepository.logException(std::string(logPrefix) + "Error on the platform thread", error);
    })
    , _messenger(_engine.messenger()) {
    const std::filesystem::path path = directory / platform_channel::DynamicLibrary::fileName(libraryName);
    std::string error;
    const auto library = platform_channel::DynamicLibrary::open(path, error);
    if (!library) {
        _logRepository.logWarning(std::string(logPrefix) + "Native image plugin not loaded (" + error +
                                  "); images are resized in-process");
        return;
    }
    const auto registerPlugin = reinterpret_cast<RegistrationFunction>(library->symbol(registrationExport));
    if (registerPlugin == nullptr) {
        _logRepository.logWarning(std::string(logPrefix) + "Native image plugin " + path.string() +
                                  " has no " + registrationExport + "; images are resized in-process");
        return;
    }
    QvPluginRegistrarRef registrar = _engine.registrarForPlugin(pluginName);
    _engine.runOnPlatformThread([registerPlugin, registrar] { registerPlugin(registrar); });
    _pluginRegistered = true;
    _logRepository.logInfo(std::string(logPrefix) + "Native image plugin registered from " + path.string());
}

NativePluginHost::~NativePluginHost() = default;

}  // namespace quorvel
