#pragma once

#include <memory>
#include <vector>

#include "platform_channel/client/binary_messenger_impl.hpp"
#include "platform_channel/client/plugin.hpp"
#include "platform_channel/host/platform_host_c_api.h"

namespace platform_channel {

// A plugin's view of one host registrar: its messenger, and the plugins it owns until the host destroys
// the registrar. Get it through PluginRegistrarManager.
class PluginRegistrar {
  public:
    explicit PluginRegistrar(QvPluginRegistrarRef registrar);
    // Plugins go first (newest first), then the messenger they used.
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    [[nodiscard]] BinaryMessenger* messenger() noexcept { return &_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin);

  private:
    BinaryMessengerImpl _messenger;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

}  // namespace platform_channel
