/*
 * Maps each host registrar handle to one PluginRegistrar, under a mutex. getRegistrar makes the
 * entry and gives the host _onRegistrarDestroyed to call, which takes the entry out and destroys
 * it.
 */
#include "platform_channel/client/plugin_registrar_manager.hpp"

namespace platform_channel {

PluginRegistrarManager& PluginRegistrarManager::instance() {
    static PluginRegistrarManager manager;
    return manager;
}

PluginRegistrar* PluginRegistrarManager::getRegistrar(QvPluginRegistrarRef registrar) {
    std::lock_guard lock(_mutex);
    // operator[] adds a null entry for a new handle; if making the registrar throws, the null
    // stays and the next call tries again.
    auto& entry = _registrars[registrar];
    if (!entry) {
        entry = std::make_unique<PluginRegistrar>(registrar);
        QvPluginRegistrarSetDestructionHandler(registrar, _onRegistrarDestroyed);
    }
    return entry.get();
}

void PluginRegistrarManager::_onRegistrarDestroyed(QvPluginRegistrarRef registrar) {
    std::unique_ptr<PluginRegistrar> destroyed;
    {
        PluginRegistrarManager& manager = instance();
        std::lock_guard lock(manager._mutex);
        const auto found = manager._registrars.find(registrar);
        if (found == manager._registrars.end()) {
            return;
        }
        destroyed = std::move(found->second);
        manager._registrars.erase(found);
    }
    // destroyed goes here, outside the lock: its plugins may reach the host.
}

}  // namespace platform_channel
