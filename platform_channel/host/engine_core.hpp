#pragma once

// The insides of the host: the objects behind the C handles and the engine they lead to. Not for plugins.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform_channel/host/platform_engine.hpp"
#include "platform_channel/host/platform_host_c_api.h"
#include "platform_channel/host/task_runner.hpp"

namespace platform_channel {
class EngineCore;
}

// Reference-counted; outlives the engine while plugins hold references.
struct QvMessenger {
    std::atomic<int> references{1};
    // Held by a plugin around "is available, then send a response"; the engine's shutdown takes it to
    // close the messenger, so the engine cannot go away in the middle of a response. Recursive so that the
    // C functions can take it again inside a plugin's locked section.
    std::recursive_mutex mutex;
    platform_channel::EngineCore* core{nullptr};  // null once the engine has shut down; read under mutex
};

struct QvPluginRegistrar {
    std::string pluginName;
    QvMessengerRef messenger{nullptr};
    QvRegistrarDestructionCallback onDestroy{nullptr};
};

namespace platform_channel {

class EngineCore {
  public:
    explicit EngineCore(PlatformEngine::ErrorReporter reportError);
    ~EngineCore();

    QvMessengerRef messenger() const noexcept { return _messenger; }
    QvPluginRegistrarRef registrarForPlugin(std::string_view pluginName);
    void setDestructionHandler(QvPluginRegistrarRef registrar, QvRegistrarDestructionCallback callback);

    void setCallback(const std::string& channel, QvMessageCallback callback, void* userData);
    bool send(std::string channel, const std::uint8_t* message, std::size_t size, QvBinaryReply reply,
              void* userData);
    bool sendResponse(const QvMessageResponseHandle* handle, const std::uint8_t* data, std::size_t size);

    TaskRunner& platformThread() { return _platformThread; }

    // See PlatformEngine.
    void shutdown();

  private:
    struct Handler {
        QvMessageCallback callback{nullptr};
        void* userData{nullptr};
    };
    struct PendingReply {
        QvBinaryReply reply{nullptr};
        void* userData{nullptr};
    };

    void _dispatch(const std::string& channel, const std::vector<std::uint8_t>& message, QvBinaryReply reply,
                   void* userData);

    std::mutex _mutex;  // guards the fields below
    std::map<std::string, Handler, std::less<>> _handlers;
    // Messages handed to a callback and not answered yet, by the number in their response handle. Numbers
    // are never reused, so a stale handle can never answer a later message.
    std::unordered_map<std::uint64_t, PendingReply> _pending;
    std::uint64_t _nextResponseNumber{1};
    std::vector<std::unique_ptr<QvPluginRegistrar>> _registrars;
    bool _shutDown{false};

    QvMessengerRef _messenger;
    TaskRunner _platformThread;  // last: it stops before the fields above go
};

}  // namespace platform_channel
