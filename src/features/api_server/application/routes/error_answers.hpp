#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// What the answer to a failed request may name: the user id (percent-decoded when it could be) and the
// patient id as received.
struct RouteContext {
    std::string userId;
    std::string patientId;
};

// The answers a route gives to the failures of its work, by the failure's type (never by the words of
// its message): rules are tried in the order they were added, and the first whose type the failure is of
// gives the answer. A failure that no rule takes gets the route's failure answer.
//
// The rules that several route groups share are written here once: a bad request, a missing user, a
// missing user or patient.
class ErrorAnswers {
  public:
    template <typename Error>
    ErrorAnswers& on(std::function<HttpResponse(const Error&, const RouteContext&)> answer) {
        _rules.push_back(
            [answer = std::move(answer)](const std::exception_ptr& failure,
                                         const RouteContext& context) -> std::optional<HttpResponse> {
                try {
                    std::rethrow_exception(failure);
                } catch (const Error& error) {
                    return answer(error, context);
                } catch (...) {
                    return std::nullopt;
                }
            });
        return *this;
    }

    // 400 INVALID_REQUEST. An InvalidArgumentError is ours and is answered with its message, or with the
    // route's fallback text when it has none. Any other argument error comes from a library (a conversion,
    // a parser) and its text is for the log only: the client gets the fallback text.
    ErrorAnswers& onBadRequest(std::string fallback);

    // 404 USER_NOT_FOUND naming the decoded user id, for a UserNotFoundError.
    ErrorAnswers& onMissingUser();

    // The same, and 404 PATIENT_NOT_FOUND naming the patient id as received, for a PatientNotFoundError.
    ErrorAnswers& onMissingUserOrPatient();

    // The answer of the first rule that takes the failure; none when no rule does.
    [[nodiscard]] std::optional<HttpResponse> answer(const std::exception_ptr& failure,
                                                     const RouteContext& context) const {
        for (const auto& rule : _rules) {
            if (auto response = rule(failure, context)) {
                return response;
            }
        }
        return std::nullopt;
    }

  private:
    std::vector<std::function<std::optional<HttpResponse>(const std::exception_ptr&, const RouteContext&)>>
        _rules;
};

// 404, USER_NOT_FOUND, "User folder not found: " + userId.
HttpResponse userNotFoundResponse(const std::string& userId);

// 404, PATIENT_NOT_FOUND, "Patient with id '<id>' not found".
HttpResponse patientNotFoundResponse(const std::string& patientId);

// 400, INVALID_REQUEST with the message.
HttpResponse invalidRequestResponse(const std::string& message);

}  // namespace quorvel
