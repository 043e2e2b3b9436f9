#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform_channel/client/plugin_registrar.hpp"
#include "platform_channel/host/platform_host_c_api.h"

namespace platform_channel {

// One PluginRegistrar per host registrar handle, kept until the host destroys the registrar.
class PluginRegistrarManager {
  public:
    static PluginRegistrarManager& instance();

    // The registrar object of the handle, made at the first request.
    PluginRegistrar* getRegistrar(QvPluginRegistrarRef registrar);

  private:
    PluginRegistrarManager() = default;
    static void _onRegistrarDestroyed(QvPluginRegistrarRef registrar);

    std::mutex _mutex;
    std::map<QvPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> _registrars;
};

}  // namespace platform_channel
