#pragma once

#include <optional>
#include <string>

#include "src/core/util/json.hpp"
#include "src/features/api_server/domain/entities/api_error_code.hpp"

namespace quorvel {

// The error envelope: {"error":{"code":CODE,"message":MESSAGE,"details":null}}.
struct ErrorEntity {
    std::string code;
    std::string message;
    std::optional<std::string> details;  // never set by the system

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] std::string toString() const;
    friend bool operator==(const ErrorEntity&, const ErrorEntity&) = default;
};

struct ErrorResponseEntity {
    ErrorEntity error;

    [[nodiscard]] Json toJson() const { return Json{{"error", error.toJson()}}; }
    [[nodiscard]] std::string toString() const {
        return "ErrorResponseEntity(error: " + error.toString() + ")";
    }
    friend bool operator==(const ErrorResponseEntity&, const ErrorResponseEntity&) = default;
};

// The JSON text of an error body with this code and message.
std::string errorResponseJson(ApiErrorCode code, const std::string& message);

}  // namespace quorvel
