#pragma once

#include <optional>
#include <string>

#include "src/features/api_server/infrastructure/http/http_request.hpp"

namespace quorvel {

// The names of a patient's creation or update body; none for a member that is absent or null.
struct PatientNames {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;

    // Both present and not empty; names are taken as sent, blanks included.
    [[nodiscard]] bool complete() const {
        return firstName && !firstName->empty() && lastName && !lastName->empty();
    }
};

// Reads {"firstName": ..., "lastName": ...}. Throws InvalidArgumentError when the body is not text in its
// charset, not a JSON object, or holds a name that is neither a string nor null; nlohmann::json's
// parse_error when it is not JSON.
PatientNames readPatientNames(const HttpRequest& request);

}  // namespace quorvel
