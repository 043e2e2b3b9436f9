/*
 * Turns a JSON body into the two optional names, leaving the caller to demand both through
 * complete().
 */
#include "src/features/api_server/application/routes/patient_names.hpp"

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/infrastructure/http/request_body_text.hpp"

namespace quorvel {

PatientNames readPatientNames(const HttpRequest& request) {
    const Json body = Json::parse(readBodyAsText(request));
    // find() on an array just returns end(), so without this check [] would pass for an object
    // without names.
    if (!body.is_object()) {
        throw InvalidArgumentError("The request body is not a JSON object");
    }
    const auto name = [&body](const char* key) -> std::optional<std::string> {
        const auto member = body.find(key);
        if (member == body.end() || member->is_null()) {
            return std::nullopt;
        }
        if (!member->is_string()) {
            throw InvalidArgumentError(std::string("\"") + key + "\" is neither a string nor null");
        }
        return member->get<std::string>();
    };
    // Braces evaluate left to right, so a bad firstName is reported before a bad lastName.
    return PatientNames{name("firstName"), name("lastName")};
}

}  // namespace quorvel
