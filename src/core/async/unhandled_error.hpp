#pragma once

#include <exception>
#include <functional>

namespace quorvel {

// The last resort for a failure that escapes asynchronous work (a work-pool task, an observer's
// listener): nobody is waiting for it, so it is handed to the process's handler instead of ending the
// process. The composition root installs a handler that logs "Unhandled error"; without one, the failure
// is dropped.
using UnhandledErrorHandler = std::function<void(const std::exception_ptr&)>;

// Installs the handler (an empty one removes it) and gives back the previous one. Thread-safe.
UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler);

// Hands the failure to the installed handler. Never throws: a handler that throws is ignored.
void reportUnhandledError(const std::exception_ptr& error) noexcept;

}  // namespace quorvel
