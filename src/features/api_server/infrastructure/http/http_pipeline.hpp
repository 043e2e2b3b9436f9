#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// What a request led to: a response, or the failure that escaped its handler (then response is unused).
struct HttpOutcome {
    HttpResponse response;
    std::exception_ptr error;
};

// Receives the outcome of a request, exactly once: at once on the connection's thread, or later from any
// thread (a work-pool handler answers from the pool; the transport may start sending the answer from there
// and takes the rest on to the connection's thread).
using HttpCompletion = std::function<void(HttpOutcome)>;

// One layer of the request pipeline. It answers through the completion, at once or after asynchronous
// work, or throws (the error layer turns a throw into the 500 answer).
using HttpHandler = std::function<void(const std::shared_ptr<const HttpRequest>&, HttpCompletion)>;

// Wraps an inner layer into an outer one.
using HttpMiddleware = std::function<HttpHandler(HttpHandler inner)>;

}  // namespace quorvel
