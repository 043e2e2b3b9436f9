/*
 * Wraps a status text for output: the value ok becomes {"status":"ok"} as JSON, and
 * ServerStatusEntity(status: ok) as text.
 */
#pragma once

#include <string>

#include "src/core/util/json.hpp"

namespace quorvel {

struct ServerStatusEntity {
    std::string status;

    [[nodiscard]] Json toJson() const { return Json{{"status", status}}; }
    [[nodiscard]] std::string toString() const { return "ServerStatusEntity(status: " + status + ")"; }
    friend bool operator==(const ServerStatusEntity&, const ServerStatusEntity&) = default;
};

}  // namespace quorvel
