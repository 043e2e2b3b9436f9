#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "platform_channel/host/platform_host_c_api.h"

namespace platform_channel {

class EngineCore;

// The host side of the channels: a platform thread on which every message reaches its channel's callback,
// the messenger that plugins reach through the C interface, and one registrar per plugin.
//
// Shutdown (the destructor, called from any thread but the platform thread): every registrar is destroyed
// (its plugin is told and lets go of its channels), the messenger stops being available (later responses
// are dropped), every message still waiting for an answer is answered with no data, the platform thread
// runs what was already posted and ends.
class PlatformEngine {
  public:
    using ErrorReporter = std::function<void(std::exception_ptr)>;

    // reportError receives exceptions that escape a task of the platform thread.
    explicit PlatformEngine(ErrorReporter reportError = {});
    ~PlatformEngine();
    PlatformEngine(const PlatformEngine&) = delete;
    PlatformEngine& operator=(const PlatformEngine&) = delete;

    // The engine's messenger; valid until the engine is destroyed (longer with a reference of one's own).
    [[nodiscard]] QvMessengerRef messenger() const noexcept;

    // The registrar of a plugin, made at the first request for that name.
    QvPluginRegistrarRef registrarForPlugin(std::string_view pluginName);

    // Runs the task on the platform thread and waits for it (at once when already on it).
    void runOnPlatformThread(const std::function<void()>& task);
    [[nodiscard]] bool runsOnPlatformThread() const noexcept;

  private:
    std::unique_ptr<EngineCore> _core;
};

}  // namespace platform_channel
