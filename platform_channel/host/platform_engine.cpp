/*
 * Forwards the calls of the public engine class to the core it owns, so that code using the class
 * does not need the core's definition.
 */
#include "platform_channel/host/platform_engine.hpp"

#include "platform_channel/host/engine_core.hpp"

namespace platform_channel {

PlatformEngine::PlatformEngine(ErrorReporter reportError)
    : _core(std::make_unique<EngineCore>(std::move(reportError))) {}

// Defined here, where EngineCore is complete: the header only forward-declares it, and the
// unique_ptr member cannot delete an incomplete type.
PlatformEngine::~PlatformEngine() {
    _core->shutdown();
}

QvMessengerRef PlatformEngine::messenger() const noexcept {
    return _core->messenger();
}

QvPluginRegistrarRef PlatformEngine::registrarForPlugin(std::string_view pluginName) {
    return _core->registrarForPlugin(pluginName);
}

void PlatformEngine::runOnPlatformThread(const std::function<void()>& task) {
    _core->platformThread().runAndWait(task);
}

bool PlatformEngine::runsOnPlatformThread() const noexcept {
    return _core->platformThread().runsTasksOnCurrentThread();
}

}  // namespace platform_channel
