// A device that stops reading its WebSocket while events keep coming: the hub over the real transport,
// with bounds shrunk so that the drop comes after a few messages.

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "src/features/api_server/application/websocket/websocket_hub.hpp"
#include "src/features/api_server/infrastructure/transport/http_server.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/websocket_test_client.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

struct SlowClientCase {
    std::string name;
    HttpServerLimits limits;
    std::size_t eventBytes;  // about the size of each event's text
    std::string warning;     // the start of the warning that tells of the drop
};

HttpServerLimits webSocketLimits(std::size_t maxMessages, std::size_t maxBytes, std::chrono::milliseconds timeout) {
    HttpServerLimits limits;
    limits.webSocketMaxUnsentMessages = maxMessages;
    limits.webSocketMaxUnsentBytes = maxBytes;
    limits.webSocketWriteTimeout = timeout;
    return limits;
}

constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

class SlowWebSocketClientTest : public ::testing::TestWithParam<SlowClientCase> {
  protected:
    void SetUp() override {
        server = std::make_unique<HttpServer>(log, GetParam().limits);
        hub.attach(server->loop());
        server->start("127.0.0.1", 0,
                      [this](const std::shared_ptr<const HttpRequest>& request, HttpCompletion done) {
                          done(HttpOutcome{hub.handleWebSocket(*request), nullptr});
                      });
    }
    void TearDown() override {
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

    // Takes what the reading client has received until the given event is among it.
    bool receiveUntil(WebSocketTestClient& reader, const std::string& eventId) {
        while (received[eventId] == 0) {
            const auto message = reader.receive(5s);
            if (!message) {
                return false;
            }
            ++received[Json::parse(*message)["eventId"].get<std::string>()];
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

    // One event after the other, each once the reading client has had it, until the silent one is dropped;
    // then a few more.
    int sent = 0;
    for (; sent < 3000 && hub.connectionCount("u1") == 2; ++sent) {
        broadcast(sent);
        ASSERT_TRUE(receiveUntil(reader, "e" + std::to_string(sent))) << "event " << sent;
    }
    ASSERT_EQ(hub.connectionCount("u1"), 1u) << "the silent client was not dropped after " << sent << " events";
    for (const int last = sent + 3; sent < last; ++sent) {
        broadcast(sent);
        ASSERT_TRUE(receiveUntil(reader, "e" + std::to_string(sent)));
    }

    // Each event three times (the later sends come 300 and 1200 ms after the first).
    auto everyEventThrice = [&] {
        for (int number = 0; number < sent; ++number) {
            if (received["e" + std::to_string(number)] < 3) {
                return false;
            }
        }
        return true;
    };
    while (!everyEventThrice()) {
        const auto message = reader.receive(5s);
        ASSERT_TRUE(message) << "an event was not received three times";
        ++received[Json::parse(*message)["eventId"].get<std::string>()];
    }
    for (const auto& [eventId, count] : received) {
        EXPECT_EQ(count, 3) << eventId;
    }

    std::size_t warnings = 0;
    for (const auto& entry : log.entries()) {
        warnings += entry.level == FakeLogRepository::Level::warning && entry.message.starts_with(GetParam().warning);
    }
    EXPECT_EQ(warnings, 1u) << "expected one warning starting with: " << GetParam().warning;
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket disconnected for userId: u1"));
    EXPECT_TRUE(silent.waitForClose(5s));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SlowWebSocketClientTest,
    ::testing::Values(
        SlowClientCase{"TooManyMessages", webSocketLimits(8, unbounded, 1h), 2000,
                       "[DEBUG] ApiServerService: Error broadcasting to WebSocket: The device stopped reading: "
                       "9 messages ("},
        SlowClientCase{"TooManyBytes", webSocketLimits(unbounded, 256 * 1024, 1h), 32000,
                       "[DEBUG] ApiServerService: Error broadcasting to WebSocket: The device stopped reading: "},
        SlowClientCase{"AStalledWrite", webSocketLimits(unbounded, unbounded, 300ms), 32000,
                       "[DEBUG] ApiServerService: WebSocket error for userId u1: The device stopped reading: a "
                       "message waited more than 300 ms to be sent"}),
    [](const ::testing::TestParamInfo<SlowClientCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::test
