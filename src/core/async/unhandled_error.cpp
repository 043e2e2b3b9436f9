/*
 * Keeps one error handler for the whole process behind a mutex: installing swaps a shared pointer,
 * and reporting copies that pointer under the lock, then calls the handler unlocked.
 */
#include "src/core/async/unhandled_error.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace quorvel {
namespace {

std::mutex handlerMutex;
std::shared_ptr<const UnhandledErrorHandler> currentHandler;

}  // namespace

UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    // An empty function becomes a null pointer, the same state as before any install.
    auto next = handler ? std::make_shared<const UnhandledErrorHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(handlerMutex);
    auto previous = std::exchange(currentHandler, std::move(next));
    return previous ? *previous : UnhandledErrorHandler{};
}

void reportUnhandledError(const std::exception_ptr& error) noexcept {
    // Owning a share keeps the handler alive through the call even if another thread replaces it
    // meanwhile.
    std::shared_ptr<const UnhandledErrorHandler> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = currentHandler;
    }
    if (!handler) {
        return;
    }
    try {
        (*handler)(error);
    } catch (...) {
        // The handler's own failure (the log cannot be written): nothing is left to tell.
    }
}

}  // namespace quorvel
