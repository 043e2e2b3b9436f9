// The WebSocket channel: connection route, ping, message handling, registry and broadcasts.

#include <regex>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/json.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/websocket_test_client.hpp"
#include "tests/support/socket_hand_over.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Every header ends with its own line break, but the empty line that closes the request head is
// left to the caller.
constexpr const char* upgradeHeaders =
    "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

class WebSocketTest : public ApiServerFixture {
  protected:
    void SetUp() override {
        // Checked before makeServer, so a skipped test builds no server.
        QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
        makeServer();
    }

    // A client of the user, once the server has registered it (expectedCount connections in all).
    std::unique_ptr<WebSocketTestClient> connect(const std::string& userId, std::size_t expectedCount = 1) {
        // Using one id for both the URL and the registry works for ids that need no
        // percent-encoding; others go through connectAs.
        return connectAs(userId, userId, expectedCount);
    }
    std::unique_ptr<WebSocketTestClient> connectAs(const std::string& userIdInUrl, const std::string& userId,
                                                   std::size_t expectedCount = 1) {
        auto client = std::make_unique<WebSocketTestClient>(port(), "/api/ws?userId=" + userIdInUrl);
        // The client can finish its handshake before the server has registered the connection.
        // Without this wait, a broadcast right after connecting could miss the new client. The
        // count includes connections already open, so a second client of the same user passes 2.
        EXPECT_TRUE(eventually(
            [&] { return server->webSocketHub().connectionCount(userId) == expectedCount; }));
        return client;
    }

    // Gives a count rather than a yes or no, so a test can show that each bad message was logged
    // exactly once. Entries of another level are left out even when their text matches.
    std::size_t warningsStartingWith(std::string_view prefix) const {
        std::size_t count = 0;
        for (const auto& entry : log.entries()) {
            count +=
                entry.level == FakeLogRepository::Level::warning && entry.message.starts_with(prefix) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(WebSocketTest, UserIdIsRequired) {
    // No query at all, an empty value, a name without an equals sign, and a different parameter:
    // all four count as no user id.
    for (const std::string target : {"/api/ws", "/api/ws?userId=", "/api/ws?userId", "/api/ws?user=u1"}) {
        SCOPED_TRACE(target);
        HttpTestClient client(port());
        // The upgrade headers are complete, so the missing user id is the sole reason for the
        // refusal. The last line break closes the request head.
        client.sendRaw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + upgradeHeaders + "\r\n");
        const auto response = client.readResponse();
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.body, "userId query parameter is required");
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
    }
}

TEST_F(WebSocketTest, RequestsThatAreNotAnUpgradeAreRefusedWith404AndFaultyOnesWith400) {
    // The user id is valid here, but no upgrade is asked for: the answer is a 404 with an HTML
    // page, unlike the plain text given for a missing user id.
    const auto plain = httpRequest(port(), "GET", "/api/ws?userId=u1");
    EXPECT_EQ(plain.status, 404);
    EXPECT_NE(plain.body.find("<html>"), std::string::npos);

    HttpTestClient faulty(port());
    // This one does ask for an upgrade and names a user, so it gets as far as the check of the
    // handshake headers and fails there with 400.
    faulty.sendRaw(
        "GET /api/ws?userId=u1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n");  // no key
    const auto response = faulty.readResponse();
    EXPECT_EQ(response.status, 400);
    EXPECT_NE(response.body.find("<html>"), std::string::npos);
    EXPECT_EQ(server->webSocketHub().connectionCount("u1"), 0u);
}

TEST_F(WebSocketTest, ConnectionsAreRegisteredPerUserAndLeaveWhenTheyEnd) {
    auto a = connect("u1");
    // Waits for 2 because the first client of u1 is still registered.
    auto b = connect("u1", 2);
    auto c = connectAs("user%202", "user 2");  // the registry holds the decoded id
    EXPECT_EQ(server->webSocketHub().connectionCount("u1"), 2u);
    EXPECT_EQ(server->webSocketHub().connectionCount("user 2"), 1u);
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket connected for userId: user 2"));

    // The two clients leave in different ways, one by closing and one by vanishing; the registry
    // must drop both, each without touching the other.
    a->close();
    EXPECT_TRUE(eventually([&] { return server->webSocketHub().connectionCount("u1") == 1; }));
    b.reset();  // drops the socket without a close frame
    EXPECT_TRUE(eventually([&] { return server->webSocketHub().connectionCount("u1") == 0; }));
    EXPECT_TRUE(eventually(
        [&] { return log.contains("[DEBUG] ApiServerService: WebSocket disconnected for userId: u1"); }));
}

TEST_F(WebSocketTest, PingIsAnsweredWithPongAndNothingElseIsAnswered) {
    auto client = connect("u1");
    // Fields beyond the type do not keep a ping from being answered.
    client->sendText(R"({"type":"ping","extra":[1,2]})");
    EXPECT_EQ(client->receive(2s), R"({"type":"pong"})");

    // The type is compared with letter case. A null or absent type is passed over without a
    // warning, whereas a number or an object as type is logged as an error in the next test.
    const std::vector<std::string> unanswered = {R"({"type":"PING"})", R"({"type":"other"})",
                                                 R"({"type":null})", R"({})", R"({"kind":"ping"})"};
    for (const auto& message : unanswered) {
        client->sendText(message);
    }
    // Anything answered would arrive before the answer to this ping.
    client->sendText(R"({"type":"ping"})");
    EXPECT_EQ(client->receive(2s), R"({"type":"pong"})");
    // The ping was answered once: no second pong follows within the 100 ms.
    EXPECT_EQ(client->receive(100ms), std::nullopt);
    EXPECT_EQ(warningsStartingWith("[DEBUG] ApiServerService: Error processing WebSocket message: "), 0u);
}

TEST_F(WebSocketTest, BadMessagesAreLoggedAndTheConnectionStaysOpen) {
    auto client = connect("u1");
    // Plain text, an array, a bare string, a number and an object as type, and JSON cut off before
    // its closing brace.
    const std::vector<std::string> badTexts = {"ping",          R"(["ping"])",         R"("ping")",
                                               R"({"type":1})", R"({"type":{"a":1}})", R"({"type":"ping")"};
    for (const auto& text : badTexts) {
        client->sendText(text);
    }
    // The content would be a valid ping as text; sent as binary it counts as one more bad message,
    // which makes 6 + 1 = 7 warnings.
    client->sendBinary(R"({"type":"ping"})");
    client->sendText(R"({"type":"ping"})");
    EXPECT_EQ(client->receive(2s), R"({"type":"pong"})");  // still open; nothing answered before
    EXPECT_TRUE(eventually([&] {
        return warningsStartingWith("[DEBUG] ApiServerService: Error processing WebSocket message: ") ==
               badTexts.size() + 1;
    }));
    EXPECT_EQ(server->webSocketHub().connectionCount("u1"), 1u);
}

TEST_F(WebSocketTest, ABroadcastReachesEveryConnectionOfTheUserThreeTimesWithOneEventId) {
    auto a = connect("u1");
    auto b = connect("u1", 2);
    auto other = connect("u2");

    WebSocketEventEntity event;
    event.type = "patient_created";
    event.userId = "u1";
    // Set to show that the sender's device id travels with the message; it does not keep any
    // connection from being served.
    event.deviceId = "A";
    server->webSocketHub().broadcastEvent(event, "u1");

    // 1600 ms outlasts the last repeat, due 1200 ms after the broadcast. Messages for b arrive
    // during the same time, so 200 ms is enough to collect them.
    const auto fromA = a->receiveFor(1600ms);
    const auto fromB = b->receiveFor(200ms);
    ASSERT_EQ(fromA.size(), 3u);
    EXPECT_EQ(fromB, fromA);
    EXPECT_EQ(fromA[0], fromA[1]);
    EXPECT_EQ(fromA[1], fromA[2]);
    const Json json = Json::parse(fromA[0]);
    EXPECT_EQ(json["type"], "patient_created");
    EXPECT_EQ(json["userId"], "u1");
    EXPECT_EQ(json["deviceId"], "A");
    EXPECT_TRUE(json["patient"].is_null());
    // The 4 that opens the third group is the UUID version, and 8, 9, a or b at the start of the
    // fourth marks the variant, so a random version 4 UUID is required and not just any text of
    // that shape.
    const std::regex uuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(json["eventId"].get<std::string>(), uuidV4)) << json["eventId"];

    EXPECT_EQ(other->receive(100ms), std::nullopt);

    // Each event gets its own id.
    server->webSocketHub().broadcastEvent(event, "u1");
    // The three texts of the first event were already read, so the next one belongs to the second
    // event.
    const auto next = a->receive(2s);
    ASSERT_TRUE(next.has_value());
    // The same event object is sent twice and gets two ids, so the generated id is not written
    // back into the caller's object.
    EXPECT_NE(Json::parse(*next)["eventId"], json["eventId"]);
}

TEST_F(WebSocketTest, AnEventKeepsAnEventIdItAlreadyHas) {
    auto client = connect("u1");
    WebSocketEventEntity event;
    event.type = "patient_closed";
    event.userId = "u1";
    event.eventId = "given-id";
    server->webSocketHub().broadcastEvent(event, "u1");
    const auto message = client->receive(2s);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(Json::parse(*message)["eventId"], "given-id");
}

TEST_F(WebSocketTest, AConnectionOpenedBetweenTheSendsReceivesOnlyTheLaterOnes) {
    auto early = connect("u1");
    WebSocketEventEntity event;
    event.type = "patient_closed";
    event.userId = "u1";
    // Taken before the broadcast, so the sleep ends 500 ms after this point, however long the call
    // itself takes: after the repeat at 300 ms and well before the one at 1200 ms.
    const auto broadcastAt = std::chrono::steady_clock::now();
    server->webSocketHub().broadcastEvent(event, "u1");
    std::this_thread::sleep_until(broadcastAt + 500ms);  // the scenario itself is timed
    auto late = connect("u1", 2);
    // Listening starts about 500 ms in and goes on until about 1700 ms, past the last repeat.
    const auto lateMessages = late->receiveFor(1200ms);
    const auto earlyMessages = early->receiveFor(100ms);
    ASSERT_EQ(earlyMessages.size(), 3u);
    ASSERT_EQ(lateMessages.size(), 1u);
    // The late client gets the third send, with the same text and event id: the connections are
    // looked up anew at each send, not fixed when the broadcast begins.
    EXPECT_EQ(lateMessages[0], earlyMessages[2]);
}

TEST_F(WebSocketTest, ABroadcastForAUserWithoutConnectionsSendsNothing) {
    auto other = connect("u2");
    WebSocketEventEntity event;
    event.type = "patient_closed";
    event.userId = "u1";
    server->webSocketHub().broadcastEvent(event, "u1");
    // 1400 ms covers the repeats at 300 and 1200 ms as well as the immediate send.
    EXPECT_EQ(other->receive(1400ms), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
