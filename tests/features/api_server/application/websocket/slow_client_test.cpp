// A device that stops reading its WebSocket while events keep coming: the hub over the real transport,
// with bounds shrunk so that the drop comes after a few messages.

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "src/features/api_server/application/websocket/websocket_hub.hpp"
#include "src/features/api_server/infrastructure/transport/http_server.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/websocket_test_client.hpp"
#include "tests/support/socket_hand_over.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

struct SlowClientCase {
    std::string name;
    HttpServerLimits limits;
    std::size_t eventBytes;  // about the size of each event's text
    std::string warning;     // the start of the warning that tells of the drop
};

// The event id of an event's text (read without parsing the large text whole).
std::string eventIdOf(const std::string& text) {
    const std::string key = R"("eventId":")";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) {
        return "<none>";
    }
    const std::size_t end = text.find('"', start + key.size());
    return text.substr(start + key.size(), end - start - key.size());
}

void PrintTo(const SlowClientCase& slowClient, std::ostream* out) {
    *out << slowClient.name;
}

HttpServerLimits webSocketLimits(std::size_t maxMessages, std::size_t maxBytes,
                                 std::chrono::milliseconds timeout) {
    HttpServerLimits limits;
    limits.webSocketMaxUnsentMessages = maxMessages;
    limits.webSocketMaxUnsentBytes = maxBytes;
    limits.webSocketWriteTimeout = timeout;
    return limits;
}

constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

// The reading client is never more than this many events behind (each sent three times), so that no more
// than three times as many messages ever wait for it: the bounds below are set above that.
constexpr int eventsInFlight = 32;
constexpr std::size_t mostMessagesWaitingForTheReader = 3 * eventsInFlight;

class SlowWebSocketClientTest : public ::testing::TestWithParam<SlowClientCase> {
  protected:
    void SetUp() override {
        QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
        server = std::make_unique<HttpServer>(log, GetParam().limits);
        hub.attach(server->loop());
        server->start("127.0.0.1", 0,
                      [this](const std::shared_ptr<const HttpRequest>& request, HttpCompletion done) {
                          done(HttpOutcome{hub.handleWebSocket(*request), nullptr});
                      });
    }
    void TearDown() override {
        if (!server) {
            return;  // skipped before it started
        }
        server->closeWebSockets();
        server->runOnServerThread([this] { hub.detach(); });
        server->stop();
    }

    void broadcast(int number) {
        WebSocketEventEntity event;
        event.type = "patient_closed";
        event.userId = "u1";
        event.eventId = "e" + std::to_string(number);
        event.deviceId = std::string(GetParam().eventBytes, 'd');
        hub.broadcastEvent(event, "u1");
    }

    // Takes what the reading client receives until it has had the event's three sends.
    bool receiveThrice(WebSocketTestClient& reader, int number) {
        const std::string eventId = "e" + std::to_string(number);
        while (received[eventId] < 3) {
            const auto message = reader.receive(5s);
            if (!message) {
                return false;
            }
            ++received[eventIdOf(*message)];
        }
        return true;
    }

    FakeLogRepository log;
    WebSocketHub hub{log};
    std::unique_ptr<HttpServer> server;
    std::map<std::string, int> received;  // by event id, how many times
};

TEST_P(SlowWebSocketClientTest, IsDroppedWhileTheOtherDevicesOfItsUserReceiveEveryEvent) {
    const std::uint16_t port = server->port();
    WebSocketTestClient reader(port, "/api/ws?userId=u1");
    HttpTestClient silent(port, 10s, 4096);
    silent.sendRaw(
        "GET /api/ws?userId=u1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    ASSERT_EQ(silent.readResponse(true).status, 101);
    ASSERT_TRUE(eventually([&] { return hub.connectionCount("u1") == 2; }));

    // Events one after the other, at most eventsInFlight of them not yet received thrice by the reading
    // client, until the silent one is dropped; then a few more.
    int sent = 0;
    for (; sent < 300 && hub.connectionCount("u1") == 2; ++sent) {
        if (sent >= eventsInFlight) {
            ASSERT_TRUE(receiveThrice(reader, sent - eventsInFlight)) << "event " << sent - eventsInFlight;
        }
        broadcast(sent);
    }
    ASSERT_EQ(hub.connectionCount("u1"), 1u)
        << "the silent client was not dropped after " << sent << " events";
    for (const int last = sent + 3; sent < last; ++sent) {
        broadcast(sent);
    }
    for (int number = std::max(0, sent - eventsInFlight - 3); number < sent; ++number) {
        ASSERT_TRUE(receiveThrice(reader, number)) << "event " << number;
    }
    for (const auto& [eventId, count] : received) {
        EXPECT_EQ(count, 3) << eventId;
    }
    EXPECT_EQ(received.size(), static_cast<std::size_t>(sent));

    std::size_t warnings = 0;
    for (const auto& entry : log.entries()) {
        warnings +=
            entry.level == FakeLogRepository::Level::warning && entry.message.starts_with(GetParam().warning);
    }
    EXPECT_EQ(warnings, 1u) << "expected one warning starting with: " << GetParam().warning << "\n"
                            << ::testing::PrintToString(log.entries());
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket disconnected for userId: u1"));
    EXPECT_TRUE(silent.waitForClose(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SlowWebSocketClientTest,
    ::testing::Values(
        SlowClientCase{
            "TooManyMessages", webSocketLimits(mostMessagesWaitingForTheReader, unbounded, 1h), 64000,
            "[DEBUG] ApiServerService: Error broadcasting to WebSocket: Bad state: The device stopped "
            "reading: 97 messages ("},
        SlowClientCase{
            "TooManyBytes", webSocketLimits(unbounded, mostMessagesWaitingForTheReader * 65000, 1h), 64000,
            "[DEBUG] ApiServerService: Error broadcasting to WebSocket: Bad state: The device stopped "
            "reading: "},
        // Smaller events: the reading client, never more than 1.5 MB behind, takes any of its writes far
        // within the timeout, even under a sanitizer.
        SlowClientCase{
            "AStalledWrite", webSocketLimits(unbounded, unbounded, 2s), 16000,
            "[DEBUG] ApiServerService: WebSocket error for userId u1: The device stopped reading: a "
            "message waited more than 2000 ms to be sent"}),
    [](const ::testing::TestParamInfo<SlowClientCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::test
