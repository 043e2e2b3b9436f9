/*
 * Fills an ErrorAnswers with the rules that route groups share, and builds the JSON error
 * responses these rules give. Each method appends to the rule list and returns the same object, so
 * calls chain and their order decides which rule is tried first.
 */
#include "src/features/api_server/application/routes/error_answers.hpp"

#include <stdexcept>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/photo_library/not_found_errors.hpp"

namespace quorvel {

ErrorAnswers& ErrorAnswers::onBadRequest(std::string fallback) {
    // This lambda copies the fallback because the second one moves it away. The chain is evaluated
    // from left to right, so the copy is made before the move.
    return on<InvalidArgumentError>([fallback](const InvalidArgumentError& error, const RouteContext&) {
               return invalidRequestResponse(error.message().empty() ? fallback : error.message());
           })
        .on<std::invalid_argument>(
            [fallback = std::move(fallback)](const std::invalid_argument&, const RouteContext&) {
                return invalidRequestResponse(fallback);
            });
}

ErrorAnswers& ErrorAnswers::onMissingUser() {
    // The id comes from the route's context, not from the error, so the caller must put the
    // decoded id there.
    return on<UserNotFoundError>([](const UserNotFoundError&, const RouteContext& context) {
        return userNotFoundResponse(context.userId);
    });
}

ErrorAnswers& ErrorAnswers::onMissingUserOrPatient() {
    return onMissingUser().on<PatientNotFoundError>(
        [](const PatientNotFoundError&, const RouteContext& context) {
            return patientNotFoundResponse(context.patientId);
        });
}

HttpResponse userNotFoundResponse(const std::string& userId) {
    return jsonErrorResponse(404, ApiErrorCode::userNotFound, "User folder not found: " + userId);
}

HttpResponse patientNotFoundResponse(const std::string& patientId) {
    return jsonErrorResponse(404, ApiErrorCode::patientNotFound,
                             "Patient with id '" + patientId + "' not found");
}

HttpResponse invalidRequestResponse(const std::string& message) {
    return jsonErrorResponse(400, ApiErrorCode::invalidRequest, message);
}

}  // namespace quorvel
