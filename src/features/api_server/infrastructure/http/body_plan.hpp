#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "src/features/api_server/infrastructure/http/http_response.hpp"
#include "src/features/api_server/infrastructure/http/request_body_sink.hpp"

namespace quorvel {

struct HttpRequest;

// What becomes of a request's body, decided from its head (method, target, headers) as soon as the head
// is read, on the connection's thread, before any byte of the body is read or "100 Continue" is sent.
struct BodyPlan {
    // The answer the request gets whatever its body holds (the pre-flight answer, a refused origin or host,
    // an unknown route). A request that announces a body is answered with it at once and its body is never
    // held: a small one is read and dropped, otherwise the connection is closed after the answer. A request
    // without a body takes the usual way through the pipeline, which gives the same answer.
    std::optional<HttpResponse> answer;
    // The sink that takes the body as it arrives (uploads), within the transport's limit for streamed
    // bodies. None: the body is held in memory, within the much smaller limit for held bodies.
    std::shared_ptr<IRequestBodySink> sink;
};

// Makes the plan of a request from its head. Called for every request, on its connection's thread.
using BodyPlanner = std::function<BodyPlan(const HttpRequest& head)>;

}  // namespace quorvel
