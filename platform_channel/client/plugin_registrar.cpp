/*
 * Ties a set of plugins to one host registrar and its messenger.
 */
#include "platform_channel/client/plugin_registrar.hpp"

namespace platform_channel {

PluginRegistrar::PluginRegistrar(QvPluginRegistrarRef registrar)
    : _messenger(QvPluginRegistrarGetMessenger(registrar)) {}

PluginRegistrar::~PluginRegistrar() {
    // A vector's own destruction promises no order, so the plugins are popped from the back.
    while (!_plugins.empty()) {
        _plugins.pop_back();
    }
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
    _plugins.push_back(std::move(plugin));
}

}  // namespace platform_channel
