#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/features/api_server/infrastructure/http/http_request.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"

namespace quorvel {

// The values of a route's parameters, in the order they stand in its pattern, as they stand in the path
// (still percent-encoded).
using RouteParams = std::vector<std::string>;

// A route's handler. It may throw; the error layer answers what escapes it.
using RouteHandler = std::function<HttpResponse(const HttpRequest&, const RouteParams&)>;

// The sink that takes the body of a route's request as it arrives, made from the request's head (its body
// is not there yet) and the route's parameters; for routes that take large bodies (uploads).
using RouteBodySink =
    std::function<std::shared_ptr<IRequestBodySink>(const HttpRequest& head, const RouteParams& params)>;

// An answer made only from what the system holds in memory, on the connection's thread; none when that
// would wait on the disk (then the route's handler answers, on the work pool).
using RouteMemoryHandler = std::function<std::optional<HttpResponse>(const HttpRequest&, const RouteParams&)>;

// Where a route's handler runs. Handlers that touch the disk (every store call) run on the work pool while
// the connection waits; cheap handlers that touch nothing run on the thread that reads the connection.
enum class RunOn { connectionThread, workPool };

struct Route {
    std::string method;   // upper case
    std::string pattern;  // e.g. "/api/users/<userId>/patients"
    RunOn runOn{RunOn::connectionThread};
    RouteHandler handler;
    RouteBodySink bodySink;  // none: the body is held in memory
    RouteMemoryHandler fromMemory;  // tried first, for a work pool route

    struct Segment {
        std::string literal;
        bool isParameter{false};
    };
    std::vector<Segment> segments;
};

// The route table of one run of the server. Routes are tried in the order added. A route applies when its
// method equals the request method in upper case (a GET route also takes HEAD) and its pattern matches the
// whole raw path: literal segments equal, letter case counting; each <name> one non-empty segment.
class Router {
  public:
    struct Match {
        const Route* route{nullptr};
        RouteParams params;
    };

    // Throws std::invalid_argument for a pattern that does not start with "/" or has an empty segment.
    void add(std::string_view method, std::string_view pattern, RunOn runOn, RouteHandler handler,
             RouteBodySink bodySink = {}, RouteMemoryHandler fromMemory = {});

    [[nodiscard]] std::optional<Match> match(std::string_view method, std::string_view path) const;

    [[nodiscard]] const std::vector<Route>& routes() const noexcept { return _routes; }

  private:
    std::vector<Route> _routes;
};

}  // namespace quorvel
