#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/async/work_pool.hpp"
#include "src/core/services/version_service.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/application/services/api_server_service.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/unused_store_repositories.hpp"

namespace quorvel::test {

// A real ApiServerService on 127.0.0.1 and an ephemeral port, over the given stores (by default stores
// that must not be reached), with a recording log. makeServer() builds and starts it; port() is where it
// listens. Derive and point the store pointers at real or fake stores before calling makeServer().
class ApiServerFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        if (server && server->isRunning()) {
            server->stop();
        }
        // What the server left on the pool (the steps of an upload whose client went away) ends here,
        // while the stores of the derived fixtures that it uses are still there.
        workPool.close();
    }

    ApiServerService& makeServer(bool startNow = true) {
        server = std::make_unique<ApiServerService>(log, *patientRepository, *mediaRepository,
                                                    *userStatsRepository, versionService, workPool, 0,
                                                    "127.0.0.1");
        if (startNow) {
            server->start();
        }
        return *server;
    }

    [[nodiscard]] std::uint16_t port() const { return server->port(); }

    HttpTestResponse call(std::string_view method, std::string_view target, std::string_view body = {},
                          const HttpTestClient::Headers& headers = {}) {
        return httpRequest(port(), method, target, headers, body);
    }

    // Waits until the server has registered this many WebSockets for the user (the handshake answer can
    // reach the client just before the registration).
    void waitForConnections(const std::string& userId, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server->webSocketHub().connectionCount(userId) != count) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "WebSockets of " << userId << " not registered";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The JSON error envelope.
    static Json errorBody(const std::string& code, const std::string& message) {
        return Json{{"error", Json{{"code", code}, {"message", message}, {"details", nullptr}}}};
    }

    FakeLogRepository log;
    VersionService versionService{"1.0.0", "1"};
    UnusedPatientRepository unusedPatients;
    UnusedMediaRepository unusedMedia;
    UnusedUserStatsRepository unusedStats;
    IPatientRepository* patientRepository{&unusedPatients};
    IMediaRepository* mediaRepository{&unusedMedia};
    IUserStatsRepository* userStatsRepository{&unusedStats};
    std::unique_ptr<ApiServerService> server;
    // Declared after the server, so destroyed before it: handler tasks still queued run while it exists.
    WorkPool workPool{2};
};

}  // namespace quorvel::test
