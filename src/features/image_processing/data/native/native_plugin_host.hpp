#pragma once

#include <filesystem>

#include "platform_channel/client/binary_messenger_impl.hpp"
#include "platform_channel/host/platform_engine.hpp"
#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

// The desktop host of the native image plugin: the platform thread and messenger of the method channels,
// and the plugin library, loaded from a folder (beside the executable) and registered at construction.
// Without the library the host still runs: calls on the channel then find no plugin and fail as
// "not implemented", which the native resizer reports as a missing plugin.
//
// Destruction shuts the engine down: the plugin lets go of its channel, calls still waiting are answered
// (as not implemented), answers of plugin threads that come later are dropped.
class NativePluginHost {
  public:
    static constexpr const char* pluginName = "PixmillWindowsPlugin";
    static constexpr const char* libraryName = "pixmill_windows_plugin";
    static constexpr const char* registrationExport = "PixmillWindowsPluginCApiRegisterWithRegistrar";

    // The folder of the running executable.
    static std::filesystem::path executableDirectory();

    // Loads and registers the plugin found in directory; logs once whether it was.
    NativePluginHost(const std::filesystem::path& directory, ILogRepository& logRepository);
    ~NativePluginHost();
    NativePluginHost(const NativePluginHost&) = delete;
    NativePluginHost& operator=(const NativePluginHost&) = delete;

    [[nodiscard]] platform_channel::BinaryMessenger& messenger() noexcept { return _messenger; }
    [[nodiscard]] bool isPluginRegistered() const noexcept { return _pluginRegistered; }
    // Answers are delivered on the platform thread: waiting for one there would wait forever.
    [[nodiscard]] bool runsOnPlatformThread() const noexcept { return _engine.runsOnPlatformThread(); }

  private:
    ILogRepository& _logRepository;
    platform_channel::PlatformEngine _engine;
    platform_channel::BinaryMessengerImpl _messenger;
    bool _pluginRegistered{false};
};

}  // namespace quorvel
