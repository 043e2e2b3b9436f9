/*
 * Checks which requests the guard turns away because of their Host, Origin and Upgrade headers,
 * without a server or a socket. Each test builds an HttpRequest in memory, hands it to the guard
 * through a helper that reduces the answer to a status, and compares that with 0, 403 or 421. The
 * last test also runs the same request through the WebSocket handshake's own check, so that the
 * two readings of the Upgrade header cannot drift apart.
 */
#include "src/features/api_server/application/services/foreign_request_guard.hpp"

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"

namespace quorvel {
namespace {

// The target is fixed and has no query, so a verdict can differ between cases only through the
// method and the headers.
HttpRequest request(std::string method, HttpHeaders headers) {
    HttpRequest request;
    request.method = std::move(method);
    request.target = request.path = "/api/users/u1/patients";
    request.headers = std::move(headers);
    return request;
}

// 0 when the request goes on, else the refusal's status (with its message checked).
int verdict(const HttpRequest& request) {
    // The two names stand for this computer's own. Cases that use another name, such as
    // "Cabinet-PC.local" or "localhost", are accepted without being listed here.
    const auto refusal = refusalOfForeignRequest(request, {"Cabinet-PC", "cabinet-pc.home.lan"});
    if (!refusal) {
        return 0;
    }
    // These checks don't end the helper, so the caller still gets the status to compare when a
    // message is wrong.
    const Json body = Json::parse(refusal->body);
    EXPECT_EQ(body["error"]["code"], "INVALID_REQUEST");
    EXPECT_EQ(body["error"]["message"], refusal->status == 421 ? "Unknown host" : "Cross-site request refused");
    return refusal->status;
}

TEST(ForeignRequestGuard, TakesTheHostsADeviceOrThisComputerUses) {
    struct Case {
        const char* host;
        int expected;
    };
    // A name has to match whole: "cabinet-pc." passes with its final dot, but
    // "cabinet-pc.evil.example" does not, though it begins with a known name. "192.168.1" has
    // three parts, so it is neither an address nor a known name, and 99999 is above the highest
    // port, 65535.
    const Case cases[] = {
        {"192.168.1.20:32768", 0}, {"10.0.0.7", 0},          {"[fe80::1]:32768", 0},   {"[::1]", 0},
        {"localhost:32768", 0},    {"LOCALHOST", 0},         {"cabinet-pc:32768", 0},  {"Cabinet-PC.local", 0},
        {"cabinet-pc.home.lan", 0}, {"cabinet-pc.", 0},      {"evil.example:32768", 421}, {"192.168.1", 421},
        {"cabinet-pc.evil.example", 421}, {"[::1", 421},      {"10.0.0.7:99999", 421},  {"", 421},
        {"localhost:port", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(verdict(request("POST", {{"Host", c.host}})), c.expected);
    }
    EXPECT_EQ(verdict(request("GET", {})), 0);  // no Host at all (HTTP/1.0): no browser sends that
}

TEST(ForeignRequestGuard, RefusesChangesFromPagesOfOtherSitesButLetsReadsThrough) {
    struct Case {
        const char* method;
        const char* origin;
        int expected;
    };
    const Case cases[] = {
        {"POST", nullptr, 0},                             // a device: no Origin
        {"POST", "http://192.168.1.20:32768", 0},         // a page served by this very host and port
        {"PUT", "HTTP://192.168.1.20:32768/", 0},
        {"DELETE", "http://192.168.1.20", 403},           // port 80 is another origin
        {"POST", "http://evil.example", 403},
        {"PUT", "https://192.168.1.20", 403},             // https's default port is 443, not the Host's
        {"POST", "null", 403},                            // a sandboxed page or a file
        {"GET", "http://evil.example", 0},                // answered, without any CORS header
        {"HEAD", "http://evil.example", 0},
    };
    for (const auto& c : cases) {
        // A null origin needs the placeholder, since appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.method) + " " + (c.origin ? c.origin : "<none>"));
        HttpHeaders headers{{"Host", "192.168.1.20:32768"}};
        if (c.origin != nullptr) {
            headers.emplace_back("Origin", c.origin);
        }
        EXPECT_EQ(verdict(request(c.method, headers)), c.expected);
    }
}

TEST(ForeignRequestGuard, RefusesAWebSocketOpenedByAPageOfAnotherSite) {
    // A foreign Origin on a plain GET is let through, so the 403 below comes from the upgrade
    // headers.
    const HttpHeaders upgrade{{"Host", "192.168.1.20:32768"}, {"Connection", "Upgrade"}, {"Upgrade", "websocket"}};
    HttpHeaders foreign = upgrade;
    foreign.emplace_back("Origin", "http://evil.example");
    HttpHeaders own = upgrade;
    own.emplace_back("Origin", "http://192.168.1.20:32768");
    EXPECT_EQ(verdict(request("GET", upgrade)), 0);
    EXPECT_EQ(verdict(request("GET", own)), 0);
    EXPECT_EQ(verdict(request("GET", foreign)), 403);
}

TEST(ForeignRequestGuard, ReadsTheUpgradeHeaderAsTheWebSocketHandshakeDoes) {
    // Whatever the handshake takes for a WebSocket upgrade, the guard checks the Origin of.
    struct Case {
        const char* upgrade;
        bool asksForWebSocket;
    };
    // The value is a comma-separated list whose items are trimmed and compared whole, ignoring
    // case: "h2c,websocket" holds a match, "websockets" does not.
    const Case cases[] = {
        {"websocket", true},      {"WebSocket", true},
        {" websocket ", true},    {"websocket, foo", true},
        {"foo, WebSocket", true}, {"h2c,websocket", true},
        {"h2c", false},           {"websockets", false},
        {"web socket", false},    {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Upgrade: ") + c.upgrade);
        // Everything else the handshake needs is present, so the Upgrade value alone decides
        // whether it is refused.
        HttpRequest handshake = request("GET", {{"Host", "192.168.1.20:32768"},
                                                {"Connection", "Upgrade"},
                                                {"Upgrade", c.upgrade},
                                                {"Sec-WebSocket-Version", "13"},
                                                {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
        EXPECT_EQ(asksForWebSocket(handshake), c.asksForWebSocket);
        EXPECT_EQ(!webSocketUpgradeRefusal(handshake), c.asksForWebSocket) << "the handshake";
        handshake.headers.emplace_back("Origin", "http://evil.example");
        // Without a WebSocket upgrade this is an ordinary read from another site, hence 0.
        EXPECT_EQ(verdict(handshake), c.asksForWebSocket ? 403 : 0) << "the guard";
    }
}

}  // namespace
}  // namespace quorvel
