#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

// Runs one store operation; a failure is logged as "<prefix>Error in <operation>" and raised again.
template <typename Work>
auto logFailure(ILogRepository& log, std::string_view prefix, std::string_view operation, Work&& work)
    -> decltype(work()) {
    try {
        return work();
    } catch (...) {
        log.logException(std::string(prefix) + "Error in " + std::string(operation),
                         std::current_exception());
        throw;
    }
}

}  // namespace quorvel
