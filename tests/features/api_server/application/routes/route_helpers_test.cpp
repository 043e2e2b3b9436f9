/*
 * Checks helpers shared by the routes without starting a server: reading the device id from a
 * query, building JSON answers and errors, and judging whether a request may become a WebSocket.
 * Requests are built in memory, and most tests run a table of inputs whose label or query is
 * traced on failure. The WebSocket table starts from one valid request and spoils it in a
 * different way per row.
 */
#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/features/api_server/application/routes/route_helpers.hpp"
#include "src/features/api_server/domain/entities/error_entity.hpp"
#include "src/features/api_server/infrastructure/http/http_response.hpp"
#include "src/features/api_server/infrastructure/http/query_parameters.hpp"
#include "src/features/api_server/infrastructure/http/websocket_upgrade.hpp"

namespace quorvel {
namespace {

// The query is given still encoded and without the leading "?", as the parser under
// extractDeviceId expects it.
HttpRequest requestWithQuery(std::string query) {
    HttpRequest request;
    request.method = "GET";
    request.query = std::move(query);
    return request;
}

// Two decodings follow each other: "a%2520b" becomes "a%20b" and then "a b". Only the first turns
// "+" into a blank, so "a%2Bb" ends as "a+b". A missing or empty value gives no id, the last of
// several values wins, and parts without a name are passed over.
TEST(ExtractDeviceId, DecodesTheParsersValueOnceMore) {
    struct Case {
        std::string query;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"deviceId=", std::nullopt},
        {"deviceId", std::nullopt},
        {"other=1", std::nullopt},
        {"deviceId=A", "A"},
        {"deviceId=a+b", "a b"},          // the parser turns "+" into a blank
        {"deviceId=a%2Bb", "a+b"},        // a "+" decoded by the parser stays one
        {"deviceId=a%2520b", "a b"},      // decoded twice
        {"deviceId=%C3%A9", "\xC3\xA9"},  // UTF-8
        {"x=1&deviceId=first&deviceId=last", "last"},
        {"deviceId=A&=orphan&&", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(extractDeviceId(requestWithQuery(c.query)), c.expected);
    }
}

// "%zz" and "%2" already fail in the parser. "%25zz" and "%25C3" pass it as "%zz" and "%C3" and
// fail in the second decoding, the latter because a lone 0xC3 is not UTF-8.
TEST(ExtractDeviceId, ThrowsWhenEitherDecodingFails) {
    for (const std::string query :
         {"deviceId=%zz", "deviceId=%2", "deviceId=%25zz", "deviceId=%25C3", "deviceId=%FF"}) {
        SCOPED_TRACE(query);
        EXPECT_THROW(extractDeviceId(requestWithQuery(query)),
                     InvalidArgumentError);
    }
}

// The header is asked for once in lower case and once capitalised, so the look-up must ignore
// case.
TEST(ResponseHelpers, JsonAnswersNameTheirCharsetOnlyOutsideAscii) {
    const HttpResponse ascii = jsonResponse(200, Json{{"status", "ok"}});
    EXPECT_EQ(ascii.header("content-type"), "application/json");
    EXPECT_EQ(ascii.body, R"({"status":"ok"})");

    const HttpResponse accented = userNotFoundResponse("Zo\xC3\xA9");
    EXPECT_EQ(accented.status, 404);
    EXPECT_EQ(accented.header("Content-Type"), "application/json; charset=utf-8");
    // Compared as text, which also pins the order of the members and the unescaped é.
    EXPECT_EQ(accented.body,
              "{\"error\":{\"code\":\"USER_NOT_FOUND\",\"message\":\"User folder not found: Zo\xC3\xA9\","
              "\"details\":null}}");
}

// The details member stays present as null, and quotes inside the message are escaped.
TEST(ResponseHelpers, ErrorEnvelopeAlwaysCarriesNullDetails) {
    EXPECT_EQ(errorResponseJson(ApiErrorCode::mediaAlreadyExists, "Media \"x\""),
              R"({"error":{"code":"MEDIA_ALREADY_EXISTS","message":"Media \"x\"","details":null}})");
}

// A valid HTTP/1.1 upgrade, with version 11 standing for 1.1. Connection lists two values, so the
// check must find "Upgrade" within a list.
HttpRequest upgradeRequest() {
    HttpRequest request;
    request.method = "GET";
    request.version = 11;
    request.headers = {{"Host", "127.0.0.1"},
                       {"Connection", "keep-alive, Upgrade"},
                       {"Upgrade", "websocket"},
                       {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    return request;
}

// A request that does not ask for a WebSocket gets 404, as if the route did not exist. One that
// asks for it but breaks the handshake, by version, key or Host, gets 400.
TEST(WebSocketUpgrade, RefusesWhatIsNotAnUpgradeWith404AndFaultyUpgradesWith400) {
    struct Case {
        std::string name;
        std::function<void(HttpRequest&)> change;
        int expectedStatus;  // 0: accepted
    };
    const std::vector<Case> cases = {
        {"valid", [](HttpRequest&) {}, 0},
        {"plain GET",
         [](HttpRequest& r) {
             // Replaces the whole header list, so nothing of the upgrade is left.
             r.headers = {{"Host", "h"}};
         },
         404},
        {"HEAD", [](HttpRequest& r) { r.method = "HEAD"; }, 404},
        {"no Upgrade",
         [](HttpRequest& r) { std::erase_if(r.headers, [](auto& h) { return h.first == "Upgrade"; }); }, 404},
        {"Connection without upgrade",
         [](HttpRequest& r) { setHeader(r.headers, "Connection", "keep-alive"); }, 404},
        {"other protocol", [](HttpRequest& r) { setHeader(r.headers, "Upgrade", "h2c"); }, 404},
        {"HTTP/1.0", [](HttpRequest& r) { r.version = 10; }, 400},
        {"no version",
         [](HttpRequest& r) {
             std::erase_if(r.headers, [](auto& h) { return h.first == "Sec-WebSocket-Version"; });
         },
         400},
        {"version 8", [](HttpRequest& r) { setHeader(r.headers, "Sec-WebSocket-Version", "8"); }, 400},
        {"no key",
         [](HttpRequest& r) {
             std::erase_if(r.headers, [](auto& h) { return h.first == "Sec-WebSocket-Key"; });
         },
         400},
        {"short key", [](HttpRequest& r) { setHeader(r.headers, "Sec-WebSocket-Key", "abc"); }, 400},
        {"no Host",
         [](HttpRequest& r) { std::erase_if(r.headers, [](auto& h) { return h.first == "Host"; }); }, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each row, so that one row's change does not reach the next.
        HttpRequest request = upgradeRequest();
        c.change(request);
        const auto refusal = webSocketUpgradeRefusal(request);
        // An accepted request has no refusal to look into, hence the early continue.
        if (c.expectedStatus == 0) {
            EXPECT_FALSE(refusal.has_value());
            continue;
        }
        // A missing refusal ends the whole test here, so later rows are not run.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->status, c.expectedStatus);
        // Refusals are HTML pages, unlike the JSON errors of the other helpers.
        EXPECT_EQ(refusal->header("Content-Type"), "text/html; charset=utf-8");
    }
}

}  // namespace
}  // namespace quorvel
