// The WebSocket hub on its own: a loop that runs tasks at once and keeps the delayed ones, channels that
// record what they are sent.

#include "src/features/api_server/application/websocket/websocket_hub.hpp"

#include <gtest/gtest.h>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/json.hpp"
#include "tests/support/fake_log_repository.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The server thread, as the hub sees it: tasks run at once; delayed ones wait until run by the test.
class ManualLoop final : public IServerLoop {
  public:
    // Running the task inside post makes the effects of a hub call visible as soon as the call
    // returns, so these tests never have to wait.
    void post(std::function<void()> task) override { task(); }
    void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
        delayed.emplace_back(delay, std::move(task));
    }
    [[nodiscard]] bool runsInThisThread() const override { return true; }

    void runDelayed() {
        // The exchange empties the list before the first task runs, so a task that calls postAfter
        // adds to the fresh list rather than to the one being walked. The delays are not waited
        // out; tasks run in the order they were posted.
        for (auto& [delay, task] : std::exchange(delayed, {})) {
            task();
        }
    }
    // Public so that tests can read both how many tasks wait and the delay asked for each.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

class RecordingChannel final : public IWebSocketChannel {
  public:
    void send(std::shared_ptr<const std::string> text) override {
        // A test makes a connection fail by setting closed itself: the hub hears nothing of it
        // until its next send throws.
        if (closed) {
            throw InvalidStateError("WebSocket is closed");
        }
        // The text is copied, so the tests compare contents rather than shared pointers.
        sent.push_back(*text);
    }
    void close() override { closed = true; }
    std::vector<std::string> sent;
    bool closed{false};
};

// Fills in the request as if already parsed, with the query both in the target and on its own. An
// empty query gives the target "/api/ws?" and so no user id.
HttpRequest upgradeRequest(const std::string& query) {
    HttpRequest request;
    request.method = "GET";
    request.target = "/api/ws?" + query;
    request.path = "/api/ws";
    request.query = query;
    request.headers = {{"Host", "x"},
                       {"Connection", "Upgrade"},
                       {"Upgrade", "websocket"},
                       {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    return request;
}

class WebSocketHubTest : public ::testing::Test {
  protected:
    // Attached before any test body runs, so a broadcast has a loop to post its delayed sends to.
    WebSocketHubTest() { hub.attach(loop); }

    // A device of the user that connects; the transport reports its life through the callbacks.
    std::shared_ptr<RecordingChannel> connect(const std::string& userId,
                                              std::shared_ptr<WebSocketCallbacks>* callbacks = nullptr) {
        // The id goes into the query as it stands, so it must need no percent-encoding.
        HttpResponse answer = hub.handleWebSocket(upgradeRequest("userId=" + userId));
        EXPECT_EQ(answer.status, 101);
        auto channel = std::make_shared<RecordingChannel>();
        // Plays the transport's part: the 101 answer carries the callbacks, and the hub first sees
        // the channel here.
        answer.webSocketUpgrade->onOpen(channel);
        if (callbacks != nullptr) {
            *callbacks = answer.webSocketUpgrade;
        }
        return channel;
    }

    static WebSocketEventEntity event(std::optional<std::string> eventId = std::nullopt) {
        WebSocketEventEntity event;
        event.type = "patient_closed";
        event.userId = "u1";
        event.eventId = std::move(eventId);
        return event;
    }

    FakeLogRepository log;
    std::shared_ptr<ManualLoop> loop = std::make_shared<ManualLoop>();
    // Declared after the log and the loop, so it is built after them and destroyed before them; it
    // holds on to the log it is given.
    WebSocketHub hub{log};
};

TEST_F(WebSocketHubTest, SendsAnEventToEveryDeviceOfTheUserThreeTimesWithOneEventId) {
    auto first = connect("u1");
    auto second = connect("u1");
    auto otherUser = connect("u2");
    hub.broadcastEvent(event(), "u1");
    // The first of the three sends has already happened inside broadcastEvent, which leaves two
    // waiting.
    ASSERT_EQ(loop->delayed.size(), 2u);
    EXPECT_EQ(loop->delayed[0].first, 300ms);
    // Both repeats are posted at once, so 1200 ms counts from the broadcast and not from the
    // repeat at 300 ms.
    EXPECT_EQ(loop->delayed[1].first, 1200ms);
    loop->runDelayed();

    ASSERT_EQ(first->sent.size(), 3u);
    EXPECT_EQ(second->sent, first->sent);
    // The whole text is equal, event id included, so a receiver can recognise a repeat by its id.
    EXPECT_EQ(first->sent[1], first->sent[0]);
    const Json message = Json::parse(first->sent[0]);
    EXPECT_EQ(message["type"], "patient_closed");
    // 32 hexadecimal digits and 4 hyphens make 36 characters.
    EXPECT_EQ(message["eventId"].get<std::string>().size(), 36u);  // a new UUID
    EXPECT_TRUE(otherUser->sent.empty());

    hub.broadcastEvent(event("given-id"), "u1");
    // The delayed sends of this second event have not run, so the last text is its immediate send.
    EXPECT_EQ(Json::parse(first->sent.back())["eventId"], "given-id");
}

TEST_F(WebSocketHubTest, NothingIsBuiltForAUserWithoutConnectionsNorAfterTheRunStopped) {
    hub.broadcastEvent(event(), "nobody");
    EXPECT_TRUE(loop->delayed.empty());
    auto device = connect("u1");
    // Detaching empties the registry without any callback from the channel.
    hub.detach();
    EXPECT_EQ(hub.connectionCount("u1"), 0u);
    hub.broadcastEvent(event(), "u1");
    EXPECT_TRUE(device->sent.empty());
}

TEST_F(WebSocketHubTest, AFailingSendRemovesOnlyThatConnection) {
    auto first = connect("u1");
    auto broken = connect("u1");
    auto last = connect("u1");
    // Set directly, without onDone or onError, so the hub still counts this connection when the
    // broadcast starts.
    broken->closed = true;
    hub.broadcastEvent(event("e1"), "u1");
    EXPECT_EQ(first->sent.size(), 1u);
    // This device connected after the broken one, so the exception has to be caught per connection
    // and must not end the round.
    EXPECT_EQ(last->sent.size(), 1u);
    EXPECT_TRUE(log.contains(
        "[DEBUG] ApiServerService: Error broadcasting to WebSocket: Bad state: WebSocket is closed"));
    EXPECT_EQ(hub.connectionCount("u1"), 2u);
    loop->runDelayed();
    EXPECT_EQ(first->sent.size(), 3u);
    EXPECT_EQ(log.entries().size(), 4u);  // three connections, one failure: the broken one is not tried again
}

TEST_F(WebSocketHubTest, AnswersPingAndLogsMessagesItCannotRead) {
    std::shared_ptr<WebSocketCallbacks> callbacks;
    auto device = connect("u1", &callbacks);
    callbacks->onMessage(device, R"({"type":"ping"})", true);
    EXPECT_EQ(device->sent, std::vector<std::string>{R"({"type":"pong"})"});
    // In order: no JSON, JSON that is not an object, a type that is not a string, and a valid ping
    // that arrives as binary and is refused for that alone.
    for (const auto& [data, isText] : std::vector<std::pair<std::string, bool>>{
             {"not json", true}, {"[1]", true}, {R"({"type":5})", true}, {R"({"type":"ping"})", false}}) {
        callbacks->onMessage(device, data, isText);
    }
    callbacks->onMessage(device, R"({"type":"other"})", true);  // ignored quietly
    EXPECT_EQ(device->sent.size(), 1u);
    std::size_t warnings = 0;
    for (const auto& entry : log.entries()) {
        // The comparison adds 1 or 0; the line logged on connecting does not start this way and is
        // not counted.
        warnings += entry.message.starts_with("[DEBUG] ApiServerService: Error processing WebSocket message: ");
    }
    EXPECT_EQ(warnings, 4u);
}

TEST_F(WebSocketHubTest, AConnectionThatEndsOrFailsLeavesTheRegistry) {
    std::shared_ptr<WebSocketCallbacks> firstCallbacks;
    std::shared_ptr<WebSocketCallbacks> secondCallbacks;
    auto first = connect("u1", &firstCallbacks);
    auto second = connect("u1", &secondCallbacks);
    EXPECT_EQ(hub.connectionCount("u1"), 2u);
    // The callback names the channel that ended, so the user's other connection stays registered.
    firstCallbacks->onDone(first);
    EXPECT_EQ(hub.connectionCount("u1"), 1u);
    // An error is enough to remove the connection; no onDone follows it here.
    secondCallbacks->onError(second, "reset by peer");
    EXPECT_EQ(hub.connectionCount("u1"), 0u);
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket disconnected for userId: u1"));
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket error for userId u1: reset by peer"));
}

TEST_F(WebSocketHubTest, RefusesARequestWithoutAUserId) {
    const HttpResponse answer = hub.handleWebSocket(upgradeRequest(""));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "userId query parameter is required");
}

}  // namespace
}  // namespace quorvel::test
