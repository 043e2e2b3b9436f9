#include "platform_channel/client/plugin_registrar_manager.hpp"
#include "windows_plugin/include/pixmill_windows_plugin/pixmill_windows_plugin_c_api.h"
#include "windows_plugin/pixmill_windows_plugin.hpp"

void PixmillWindowsPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar) {
    pixmill::PixmillWindowsPlugin::RegisterWithRegistrar(
        platform_channel::PluginRegistrarManager::instance().getRegistrar(registrar));
}

void PixmillWindowsPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef registrar) {
    try {
        PixmillWindowsPluginRegisterWithRegistrar(registrar);
    } catch (...) {
        // Nothing may cross the C boundary; the channel then has no handler and calls fail as
        // "not implemented", which the application handles.
    }
}
