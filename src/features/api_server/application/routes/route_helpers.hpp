#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/core/platform/ihost_info.hpp"
#include "src/features/api_server/infrastructure/http/http_request.hpp"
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
class ErrorAnswers {
  public:
    template <typename Error>
    ErrorAnswers& on(std::function<HttpResponse(const Error&, const RouteContext&)> answer) {
        _rules.push_back([answer = std::move(answer)](const std::exception_ptr& failure,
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
    std::vector<std::function<std::optional<HttpResponse>(const std::exception_ptr&, const RouteContext&)>> _rules;
};

// The "deviceId" query parameter (decoded twice), or none when absent or empty. Throws
// InvalidArgumentError when its encoding is malformed.
std::optional<std::string> extractDeviceId(const HttpRequest& request);

// 404, USER_NOT_FOUND, "User folder not found: " + userId.
HttpResponse userNotFoundResponse(const std::string& userId);

// 404, PATIENT_NOT_FOUND, "Patient with id '<id>' not found".
HttpResponse patientNotFoundResponse(const std::string& patientId);

// 400, INVALID_REQUEST with the message.
HttpResponse invalidRequestResponse(const std::string& message);

// The computer's fully qualified name as the system reports it; none when reading it fails in any way.
std::optional<std::string> deviceModelOf(const IHostInfo& hostInfo);

}  // namespace quorvel
