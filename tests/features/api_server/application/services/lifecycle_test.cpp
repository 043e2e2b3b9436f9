// Starting and stopping the server, and the running-state stream.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/api_server_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/port_taker.hpp"
#include "tests/support/unused_store_repositories.hpp"
#include "tests/support/websocket_test_client.hpp"
#include "tests/support/socket_hand_over.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

std::size_t countOf(const FakeLogRepository& log, std::string_view message) {
    std::size_t count = 0;
    for (const auto& entry : log.entries()) {
        count += entry.message == message ? 1 : 0;
    }
    return count;
}

// Collects the values a status listener receives, with the thread each arrived on.
class StatusRecorder {
  public:
    std::function<void(const bool&)> listener() {
        return [this](const bool& value) {
            std::lock_guard lock(_mutex);
            _values.push_back(value);
            _threads.push_back(std::this_thread::get_id());
            _changed.notify_all();
        };
    }
    // The values, once there are at least count of them (or after the timeout).
    std::vector<bool> waitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, timeout, [&] { return _values.size() >= count; });
        return _values;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(_mutex);
        return _threads;
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<bool> _values;
    std::vector<std::thread::id> _threads;
};

class LifecycleTest : public ApiServerFixture {
  protected:
    WorkPool delivery{1};  // the status listeners' executor: one thread, values in order
};

TEST_F(LifecycleTest, StartServesAndLogsItsPort) {
    auto& service = makeServer();
    EXPECT_TRUE(service.isRunning());
    EXPECT_NE(port(), 0);
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Server started on port " + std::to_string(port())));
    EXPECT_EQ(httpRequest(port(), "GET", "/api/status").status, 200);
}

TEST_F(LifecycleTest, StartWhileRunningAndStopWhileStoppedOnlyWarn) {
    auto& service = makeServer();
    const auto firstPort = port();
    service.start();
    EXPECT_EQ(countOf(log, "[DEBUG] ApiServerService: Server already running"), 1u);
    EXPECT_EQ(port(), firstPort);  // one bind
    EXPECT_EQ(httpRequest(firstPort, "GET", "/api/status").status, 200);

    service.stop();
    service.stop();
    EXPECT_EQ(countOf(log, "[DEBUG] ApiServerService: Server stopped"), 1u);
    EXPECT_EQ(countOf(log, "[DEBUG] ApiServerService: Server not running"), 1u);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(LifecycleTest, ABindFailureReachesTheCallerAndLeavesTheServiceStopped) {
    PortTaker taker;
    server =
        std::make_unique<ApiServerService>(log, *patientRepository, *mediaRepository, *userStatsRepository,
                                           versionService, workPool, taker.port(), "0.0.0.0");
    StatusRecorder recorder;
    auto subscription = server->statusStreamWithInitial(delivery.executor(), recorder.listener());
    EXPECT_THROW(server->start(), std::exception);
    EXPECT_FALSE(server->isRunning());
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, "[DEBUG] ApiServerService: Failed to start server");
    // The system's words for a port in use: "Address already in use" on Linux, "Only one usage of each
    // socket address ..." on Windows (Wine gives the code, WSAEADDRINUSE).
    const std::string& errorText = entries.back().errorText;
    EXPECT_TRUE(errorText.find("in use") != std::string::npos ||
                errorText.find("Only one usage") != std::string::npos ||
                errorText.find("10048") != std::string::npos)
        << errorText;
    // Only the initial false: nothing was announced by the failed start.
    server->stop();  // a warning only
    EXPECT_EQ(recorder.waitFor(2, 300ms), std::vector<bool>{false});
}

TEST_F(LifecycleTest, RestartServesAgain) {
    auto& service = makeServer();
    service.stop();
    for (int run = 0; run < 3; ++run) {
        service.start();
        EXPECT_EQ(httpRequest(port(), "GET", "/api/status").body, R"({"status":"ok"})");
        service.stop();
    }
    EXPECT_EQ(countOf(log, "[DEBUG] ApiServerService: Server stopped"), 4u);
}

TEST_F(LifecycleTest, StopDropsOpenHttpConnections) {
    auto& service = makeServer();
    HttpTestClient idle(port());
    EXPECT_EQ(idle.request("GET", "/api/status").status, 200);  // kept alive
    service.stop();
    EXPECT_TRUE(idle.waitForClose(2s));
}

TEST_F(LifecycleTest, StopClosesEveryWebSocketWithACloseFrameWithoutCode) {
    QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
    auto& service = makeServer();
    WebSocketTestClient first(port(), "/api/ws?userId=u1");
    WebSocketTestClient second(port(), "/api/ws?userId=u2");
    ASSERT_TRUE(eventually([&] {
        return service.webSocketHub().connectionCount("u1") == 1 &&
               service.webSocketHub().connectionCount("u2") == 1;
    }));

    service.stop();

    for (auto* client : {&first, &second}) {
        EXPECT_TRUE(client->waitForEnd(2s));
        EXPECT_TRUE(client->closedByServerFrame());
        EXPECT_EQ(client->closeCode(), std::nullopt);
    }
    // Both disconnections are logged before the server reports that it stopped.
    const auto messages = log.messages();
    const auto stopped =
        std::find(messages.begin(), messages.end(), "[DEBUG] ApiServerService: Server stopped");
    ASSERT_NE(stopped, messages.end());
    for (const std::string userId : {"u1", "u2"}) {
        const auto disconnected =
            std::find(messages.begin(), messages.end(),
                      "[DEBUG] ApiServerService: WebSocket disconnected for userId: " + userId);
        EXPECT_LT(disconnected, stopped) << userId;
    }
    EXPECT_EQ(service.webSocketHub().connectionCount("u1"), 0u);
}

TEST_F(LifecycleTest, StopIsBoundedWhenADeviceNeverAnswersTheCloseFrame) {
    QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
    auto& service = makeServer();
    // A raw connection that completes the handshake and then never reads again.
    HttpTestClient silent(port());
    silent.sendRaw(
        "GET /api/ws?userId=mute HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(silent.readResponse(true).status, 101);
    ASSERT_TRUE(
        eventually([&] { return service.webSocketHub().connectionCount("mute") == 1; }));

    const auto started = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: WebSocket disconnected for userId: mute"));
    EXPECT_TRUE(silent.waitForClose(2s));
}

// A patient store whose listing waits at a gate until the test opens it, and notes whether the service
// was already gone when the listing returned to its handler.
class HeldPatientRepository final : public UnusedPatientRepository {
  public:
    std::vector<PatientEntity> getAllPatients(const std::string&) override {
        gate.enter();
        returnedAfterTheService = serviceGone.load();
        return {};
    }

    CountingGate gate{1};  // holds every listing
    std::atomic<bool> serviceGone{false};
    std::atomic<bool> returnedAfterTheService{false};
};

TEST_F(LifecycleTest, AHandlerOfAnEarlierRunNeverOutlivesTheService) {
    HeldPatientRepository patients;
    server = std::make_unique<ApiServerService>(log, patients, *mediaRepository, *userStatsRepository,
                                                versionService, workPool, 0, "127.0.0.1", nullptr, 50ms);
    server->start();
    std::thread device([port = port()] {
        try {
            httpRequest(port, "GET", "/api/users/u1/patients");
        } catch (const std::runtime_error&) {
            // the connection is dropped by stop()
        }
    });
    if (!patients.gate.waitForWaiting(1)) {
        patients.gate.open();
        device.join();
        FAIL() << "the listing never reached the store";
    }

    // The first run's handler outlasts stop()'s wait; a second run starts and the service goes away.
    server->stop();
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Requests still being handled after stopping"));
    server->start();
    std::thread owner([&] {
        server.reset();
        patients.serviceGone = true;
    });
    EXPECT_FALSE(eventually([&] { return patients.serviceGone.load(); }, 500ms))
        << "the service was destroyed while a handler of its first run was still running";
    patients.gate.open();
    owner.join();
    device.join();
    EXPECT_FALSE(patients.returnedAfterTheService);
}

TEST_F(LifecycleTest, StatusStreamGivesTheCurrentStateThenEveryChangeAsynchronously) {
    auto& service = makeServer(false);
    StatusRecorder whileStopped;
    auto first = service.statusStreamWithInitial(delivery.executor(), whileStopped.listener());
    EXPECT_EQ(whileStopped.waitFor(1), std::vector<bool>{false});

    service.start();
    StatusRecorder whileRunning;
    auto second = service.statusStreamWithInitial(delivery.executor(), whileRunning.listener());
    EXPECT_EQ(whileRunning.waitFor(1), std::vector<bool>{true});

    service.stop();
    EXPECT_EQ(whileStopped.waitFor(3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(whileRunning.waitFor(2), (std::vector<bool>{true, false}));
    for (const auto id : whileStopped.threads()) {
        EXPECT_NE(id, std::this_thread::get_id());  // never inside start() or stop()
    }

    // A cancelled subscription receives nothing more.
    first.cancel();
    service.start();
    service.stop();
    EXPECT_EQ(whileRunning.waitFor(4), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(whileStopped.waitFor(4, 100ms).size(), 3u);
}

}  // namespace
}  // namespace quorvel::test
