/*
 * Keeps the route table and finds the route for a request. add() cuts a pattern into literal and
 * parameter segments once, and match() walks the raw path against them, collecting parameter
 * values. The first route that fits wins, so the order of add() calls matters when patterns
 * overlap.
 */
#include "src/features/api_server/infrastructure/http/router.hpp"

#include <stdexcept>

namespace quorvel {
namespace {

std::string toUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return upper;
}

// Position is where the next segment starts, one past the last slash. For /api/users/7 (12
// characters) against /api/users/<userId> it goes 1, 5, 11 and ends at 13, which is size + 1. On a
// mismatch params may already hold some values.
bool matchSegments(const Route& route, std::string_view path, RouteParams& params) {
    if (!path.starts_with('/')) {
        return false;
    }
    std::size_t position = 1;
    for (const auto& segment : route.segments) {
        // A position equal to the size still means an empty segment after a trailing slash; only
        // beyond it has the path run out.
        if (position > path.size()) {
            return false;
        }
        const std::size_t slash = path.find('/', position);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view value = path.substr(position, end - position);
        if (segment.isParameter) {
            if (value.empty()) {
                return false;
            }
            params.emplace_back(value);
        } else if (value != segment.literal) {
            return false;
        }
        position = end + 1;
    }
    // The whole path must be consumed: no further segment, not even an empty one (trailing slash).
    return position == path.size() + 1;
}

}  // namespace

void Router::add(std::string_view method, std::string_view pattern, RunOn runOn, RouteHandler handler,
                 RouteBodySink bodySink, RouteMemoryHandler fromMemory) {
    if (!pattern.starts_with('/')) {
        throw std::invalid_argument("Route pattern must start with '/': " + std::string(pattern));
    }
    Route route;
    route.method = toUpperAscii(method);
    route.pattern = std::string(pattern);
    route.runOn = runOn;
    route.handler = std::move(handler);
    route.bodySink = std::move(bodySink);
    route.fromMemory = std::move(fromMemory);
    std::string_view rest = pattern.substr(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // This also refuses the pattern "/" on its own.
        if (segment.empty()) {
            throw std::invalid_argument("Route pattern has an empty segment: " + std::string(pattern));
        }
        // A bare "<>" has no name and is kept as a literal.
        const bool isParameter = segment.size() > 2 && segment.front() == '<' && segment.back() == '>';
        route.segments.push_back({isParameter ? std::string() : std::string(segment), isParameter});
        if (slash == std::string_view::npos) {
            break;
        }
        rest = rest.substr(slash + 1);
    }
    _routes.push_back(std::move(route));
}

std::optional<Router::Match> Router::match(std::string_view method, std::string_view path) const {
    const std::string upper = toUpperAscii(method);
    Match match;
    for (const auto& route : _routes) {
        // A GET route added earlier therefore takes a HEAD request before a HEAD route added
        // later.
        if (route.method != upper && !(upper == "HEAD" && route.method == "GET")) {
            continue;
        }
        // Drops values left by an earlier route that matched only in part.
        match.params.clear();
        if (matchSegments(route, path, match.params)) {
            // Points into _routes, so a later add() may leave it dangling; add all routes before
            // keeping a match.
            match.route = &route;
            return match;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel
