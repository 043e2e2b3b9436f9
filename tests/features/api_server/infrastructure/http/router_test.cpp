/*
 * Checks how Router picks a route for a method and raw path, which patterns it refuses, and how a
 * request target is split into path and query. The matching test loads a full route table in which
 * each handler answers with its own position, so calling the matched handler reveals which route
 * was chosen. Paths and queries stay percent-encoded throughout, so decoding is left to whoever
 * uses the parameters.
 */
#include "src/features/api_server/infrastructure/http/router.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The route table's patterns, in their order, each answering with its own number.
Router productRouter() {
    // A row's position is its route number in the expectations below, so inserting or moving a row
    // shifts the numbers of those after it.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"GET", "/api/status"},
        {"GET", "/api/ws"},
        {"GET", "/api/users/<userId>/stats"},
        {"POST", "/api/users/<userId>"},
        {"GET", "/api/users/<userId>/patients"},
        {"GET", "/api/users/<userId>/patients/<patientId>"},
        {"POST", "/api/users/<userId>/patients"},
        {"PUT", "/api/users/<userId>/patients/<patientId>"},
        {"DELETE", "/api/users/<userId>/patients/<patientId>"},
        {"POST", "/api/users/<userId>/patients/<patientId>/opened"},
        {"POST", "/api/users/<userId>/patients/closed"},
        {"GET", "/api/users/<userId>/patients/<patientId>/medias"},
        {"POST", "/api/users/<userId>/patients/<patientId>/medias"},
        {"PUT", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/edited"},
        {"DELETE", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>"},
        {"GET", "/api/users/<userId>/patients/<patientId>/medias/<mediaId>/thumbnail"},
    };
    Router router;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The handler outlives the loop, so it captures its number by value. Counting starts at 1
        // because the expectations use 0 for no match.
        router.add(table[i].first, table[i].second, RunOn::connectionThread,
                   [number = i + 1](const HttpRequest&, const RouteParams&) {
                       return textResponse(200, std::to_string(number));
                   });
    }
    return router;
}

struct MatchCase {
    std::string method;
    std::string path;
    int expectedRoute;  // 0: none
    RouteParams expectedParams;
};

// A pattern must cover the whole path, segment by segment, and each parameter takes exactly one
// non-empty segment. For example, PUT on .../u1/patients/p1/medias/m%20.jpg/edited reaches route
// 14 with u1, p1 and m%20.jpg, in the order in which they stand in the pattern. %2F does not split
// a segment, which works because matching is done before any decoding.
TEST(Router, MatchesWholeRawPathsInTableOrder) {
    const Router router = productRouter();
    const std::vector<MatchCase> cases = {
        {"GET", "/api/status", 1, {}},
        {"get", "/api/status", 1, {}},   // the request method is compared in upper case
        {"HEAD", "/api/status", 1, {}},  // GET routes answer HEAD
        {"GET", "/api/status/", 0, {}},  // trailing slash
        {"GET", "/API/status", 0, {}},   // letter case counts in the path
        {"GET", "/api//status", 0, {}},
        {"GET", "/api", 0, {}},
        {"GET", "", 0, {}},
        {"PATCH", "/api/status", 0, {}},
        {"POST", "/api/status", 0, {}},
        {"HEAD", "/api/users/u1", 0, {}},  // HEAD only borrows GET routes
        {"GET", "/api/users", 0, {}},
        {"POST", "/api/users/u1", 4, {"u1"}},
        {"POST", "/api/users/", 0, {}},  // a parameter is never empty
        {"GET", "/api/users//patients", 0, {}},
        // Parameters are passed still percent-encoded.
        {"GET", "/api/users/u%201/patients", 5, {"u%201"}},
        {"GET", "/api/users/u%2F1/patients", 5, {"u%2F1"}},
        {"GET", "/api/users/u1/patients/p1", 6, {"u1", "p1"}},
        // GET of .../patients/closed is route 6 with the patient id "closed"; only POST reaches route 11.
        {"GET", "/api/users/u1/patients/closed", 6, {"u1", "closed"}},
        {"POST", "/api/users/u1/patients/closed", 11, {"u1"}},
        {"POST", "/api/users/u1/patients/p1/opened", 10, {"u1", "p1"}},
        {"PUT", "/api/users/u1/patients/p1/medias/m%20.jpg/edited", 14, {"u1", "p1", "m%20.jpg"}},
        {"GET", "/api/users/u1/patients/p1/medias/m1/thumbnail", 16, {"u1", "p1", "m1"}},
        {"GET", "/api/users/u1/patients/p1/medias/m1/thumbnail/", 0, {}},
        {"DELETE", "/api/users/u1/patients/p1/medias/m1", 15, {"u1", "p1", "m1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const auto match = router.match(c.method, c.path);
        if (c.expectedRoute == 0) {
            EXPECT_FALSE(match.has_value());
            // Leaves the row here, as there is no match to look into.
            continue;
        }
        ASSERT_TRUE(match.has_value());
        // The handler ignores its request, so an empty one will do; its body is the route number
        // as text.
        EXPECT_EQ(match->route->handler(HttpRequest{}, match->params).body, std::to_string(c.expectedRoute));
        EXPECT_EQ(match->params, c.expectedParams);
    }
}

// A pattern without a leading slash, with an empty segment or with a trailing slash is refused by
// add() itself, so a mistake in the table shows up when the table is built and not when a request
// arrives.
TEST(Router, RefusesMalformedPatterns) {
    Router router;
    auto handler = [](const HttpRequest&, const RouteParams&) {
        return emptyResponse(204);
    };
    EXPECT_THROW(router.add("GET", "api/status", RunOn::connectionThread, handler), std::invalid_argument);
    EXPECT_THROW(router.add("GET", "/api//status", RunOn::connectionThread, handler), std::invalid_argument);
    EXPECT_THROW(router.add("GET", "/api/status/", RunOn::connectionThread, handler), std::invalid_argument);
}

// The first plain question mark divides the target; an encoded %3F stays in the path. A target in
// absolute form loses its scheme, host and port, and "*" is passed through whole. A target ending
// in "?" gives the same empty query as one without it, so callers cannot tell the two apart.
TEST(RequestTarget, SplitsRawPathAndQuery) {
    struct Case {
        std::string target, path, query;
    };
    const std::vector<Case> cases = {
        {"/api/status", "/api/status", ""},
        {"/api/ws?userId=a%20b&x", "/api/ws", "userId=a%20b&x"},
        {"/api/users/u%3F1/patients?", "/api/users/u%3F1/patients", ""},
        {"http://host:32768/api/status?a=1", "/api/status", "a=1"},
        {"*", "*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Declared inside the loop so that a result from an earlier row cannot stand in for one
        // that was not written.
        std::string path, query;
        splitRequestTarget(c.target, path, query);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(query, c.query);
    }
}

}  // namespace
}  // namespace quorvel
