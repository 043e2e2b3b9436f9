/* Registration exports of the plugin library. The host calls the first one, once per engine, with the
 * engine's registrar handle, before the application's first call on the channel "quorvel/pixmill". */
#ifndef PIXMILL_WINDOWS_PLUGIN_C_API_H_
#define PIXMILL_WINDOWS_PLUGIN_C_API_H_

#include "platform_channel/host/platform_host_c_api.h"

#if !defined(PIXMILL_PLUGIN_IMPLEMENTATION)
#define PIXMILL_PLUGIN_EXPORT
#elif defined(_WIN32)
#define PIXMILL_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define PIXMILL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PIXMILL_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Exported under its plain name; calls PixmillWindowsPluginRegisterWithRegistrar. */
PIXMILL_PLUGIN_EXPORT void PixmillWindowsPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef registrar);

#ifdef __cplusplus
}

/* C++ linkage (exported under the compiler's encoding of its name and argument): gets the registrar
 * object of the handle and registers the plugin with it. */
PIXMILL_PLUGIN_EXPORT void PixmillWindowsPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);
#endif

#endif /* PIXMILL_WINDOWS_PLUGIN_C_API_H_ */
