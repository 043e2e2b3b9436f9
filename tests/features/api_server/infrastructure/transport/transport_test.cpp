// The HTTP transport on its own, with a small handler: bad input, limits, 100-continue, timeouts,
// answers that arrive later from another thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "src/features/api_server/infrastructure/transport/http_server.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// A body sink that takes each piece a little later, on a thread of its own, as the store does when the
// disk or the work pool is busy.
class LaggingSink final : public IRequestBodySink {
  public:
    LaggingSink() : _worker([this] { _work(); }) {}
    ~LaggingSink() override {
        _post(nullptr);
        _worker.join();
    }
    void consume(std::string piece, std::function<void()> taken) override {
        _post([this, size = piece.size(), taken = std::move(taken)] {
            std::this_thread::sleep_for(200us);
            _received += size;
            taken();
        });
    }
    void finish(std::function<void()> ready) override { _post(std::move(ready)); }
    [[nodiscard]] std::size_t received() const { return _received; }

  private:
    // An empty step ends the worker.
    void _post(std::function<void()> step) {
        std::lock_guard lock(_mutex);
        _steps.push_back(std::move(step));
        _changed.notify_one();
    }
    void _work() {
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [this] { return !_steps.empty(); });
                step = std::move(_steps.front());
                _steps.pop_front();
            }
            if (!step) {
                return;
            }
            step();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _steps;
    std::atomic<std::size_t> _received{0};
    std::thread _worker;  // last: starts once the rest is built
};

// The body plans of the tests' pipeline: "/refused" is answered 403 from its head, "/upload" streams its
// body to a lagging sink, anything else has its body held.
BodyPlan planBodies(const HttpRequest& head) {
    if (head.path == "/refused") {
        return {textResponse(403, "refused"), nullptr};
    }
    if (head.path == "/upload") {
        return {std::nullopt, std::make_shared<LaggingSink>()};
    }
    return {};
}

class TransportTest : public ::testing::Test {
  protected:
    void start(HttpServerLimits limits = {}, BodyPlanner planBody = {}) {
        _server = std::make_unique<HttpServer>(log, limits);
        auto loop = _server->loop();
        _server->start(
            "127.0.0.1", 0,
            [this, loop](const std::shared_ptr<const HttpRequest>& request, HttpCompletion done) {
                if (request->path == "/throw") {
                    throw std::runtime_error("handler failed");
                }
                if (request->path == "/thread") {
                    std::ostringstream thread;
                    thread << (loop->runsInThisThread() ? "server thread " : "") << std::this_thread::get_id();
                    done(HttpOutcome{textResponse(200, thread.str()), nullptr});
                    return;
                }
                if (request->path == "/later") {
                    // Answered from another thread through the loop, as a work-pool route is.
                    _helpers.emplace_back([loop, request, done] {
                        std::this_thread::sleep_for(20ms);
                        loop->post([request, done] {
                            done(HttpOutcome{textResponse(200, "later " + request->query), nullptr});
                        });
                    });
                    return;
                }
                if (request->path.starts_with("/elsewhere/")) {
                    // Answered from another thread directly, as a work-pool route is: a file of the test's
                    // folder, or the text "elsewhere" when there is no such file. "?<ms>" waits first.
                    const auto delay =
                        std::chrono::milliseconds(request->query.empty() ? 0 : std::stoi(request->query));
                    _helpers.emplace_back([this, request, done, delay] {
                        std::this_thread::sleep_for(delay);
                        auto file = OpenFile::openRegular(files / request->path.substr(11));
                        done(HttpOutcome{file ? fileResponse(200, "image/jpeg", *std::move(file))
                                              : textResponse(200, "elsewhere"),
                                         nullptr});
                    });
                    return;
                }
                if (request->path.starts_with("/file/")) {
                    // A file of the test's folder; "?shrink" cuts it to half its size once it is open.
                    const auto path = files / request->path.substr(6);
                    auto file = OpenFile::openRegular(path);
                    if (request->query == "shrink") {
                        std::filesystem::resize_file(path, file->size() / 2);
                    }
                    done(HttpOutcome{fileResponse(200, "image/jpeg", *std::move(file)), nullptr});
                    return;
                }
                if (const auto* sink = dynamic_cast<const LaggingSink*>(request->bodySink.get())) {
                    done(HttpOutcome{textResponse(200, "streamed " + std::to_string(sink->received())), nullptr});
                    return;
                }
                done(HttpOutcome{
                    textResponse(200, request->method + " " + std::to_string(request->body.size())),
                    nullptr});
            },
            std::move(planBody));
    }
    void stop() { _server->stop(); }
    void TearDown() override {
        if (_server) {
            _server->stop();
        }
        for (auto& helper : _helpers) {
            helper.join();
        }
    }
    [[nodiscard]] std::uint16_t port() const { return _server->port(); }

    FakeLogRepository log;
    TempDir files;

  private:
    std::unique_ptr<HttpServer> _server;
    std::vector<std::thread> _helpers;
};

TEST_F(TransportTest, MalformedRequestsGet400AndTheConnectionIsClosed) {
    start();
    const std::vector<std::string> requests = {
        "GARBAGE\r\n\r\n",
        "GET /a b HTTP/1.1\r\nHost: x\r\n\r\n",  // a raw space in the target
        "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n",
        "\x01\x02\x03\r\n\r\n",
    };
    for (const auto& raw : requests) {
        SCOPED_TRACE(raw);
        HttpTestClient client(port());
        client.sendRaw(raw);
        const auto response = client.readResponse();
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.body,
                  R"({"error":{"code":"INVALID_REQUEST","message":"Malformed request","details":null}})");
        EXPECT_EQ(response.header("Connection"), "close");
        EXPECT_TRUE(client.waitForClose(3s));
    }
    EXPECT_EQ(httpRequest(port(), "GET", "/").status, 200);  // still serving
}

TEST_F(TransportTest, OversizedHeadersGetAnErrorAnswer) {
    start();
    HttpTestClient client(port());
    client.sendRaw("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n");
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 431);
    EXPECT_TRUE(client.waitForClose(3s));

    HttpTestClient longTarget(port());
    longTarget.sendRaw("GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(longTarget.readResponse().status, 431);
}

TEST_F(TransportTest, BodiesAboveBeastsDefaultLimitAreAcceptedWithinOurOwnLimits) {
    // Beast's default limit (1 MiB) plays no part: held bodies have the held limit, streamed ones theirs.
    HttpServerLimits limits;
    limits.heldBodyLimit = 4 * 1024 * 1024;
    start(limits, planBodies);
    const std::string body(3 * 1024 * 1024, 'x');
    EXPECT_EQ(httpRequest(port(), "POST", "/", {}, body).body, "POST 3145728");
    EXPECT_EQ(httpRequest(port(), "POST", "/upload", {}, body).body, "streamed 3145728");
}

constexpr const char* tooLargeBody =
    R"({"error":{"code":"INVALID_REQUEST","message":"Request body too large","details":null}})";

TEST_F(TransportTest, ABodyAboveTheHeldLimitGets413OnItsHeadBeforeAnyContinue) {
    start({}, planBodies);  // the product's held limit: 1 MiB
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
        SCOPED_TRACE(expect);
        HttpTestClient client(port(), 5s);
        // The head alone: the answer must come without the body.
        client.sendRaw("POST /held HTTP/1.1\r\nHost: x\r\nContent-Length: 157286400\r\n" + expect + "\r\n");
        const auto response = client.readResponse();  // the first answer: no 100 Continue before it
        EXPECT_EQ(response.status, 413);
        EXPECT_EQ(response.body, tooLargeBody);
        EXPECT_TRUE(client.waitForClose(5s));
    }
    // The held limit itself is accepted, and a streamed body keeps its own limit: it is asked for.
    EXPECT_EQ(httpRequest(port(), "POST", "/held", {}, std::string(1024 * 1024, 'x')).body, "POST 1048576");
    HttpTestClient upload(port(), 5s);
    upload.sendRaw(
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 157286400\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(upload.readResponse().status, 100);
}

TEST_F(TransportTest, ARequestAnsweredOnItsHeadGetsItsAnswerBeforeSendingItsBody) {
    start({}, planBodies);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a large declared body", "Content-Length: 157286400\r\n"},
        {"a large body waiting for 100 Continue", "Content-Length: 157286400\r\nExpect: 100-continue\r\n"},
        {"a small body waiting for 100 Continue", "Content-Length: 5\r\nExpect: 100-continue\r\n"},
        {"a chunked body", "Transfer-Encoding: chunked\r\n"},
    };
    for (const auto& [name, fields] : cases) {
        SCOPED_TRACE(name);
        HttpTestClient client(port(), 5s);
        client.sendRaw("POST /refused HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n");
        const auto response = client.readResponse();
        EXPECT_EQ(response.status, 403);
        EXPECT_EQ(response.body, "refused");
        // Its body may follow or not: the connection cannot serve another request.
        EXPECT_EQ(response.header("Connection"), "close");
        EXPECT_TRUE(client.waitForClose(5s));
    }
    EXPECT_EQ(httpRequest(port(), "GET", "/now").body, "GET 0");
}

TEST_F(TransportTest, ASmallBodyOfARequestAnsweredOnItsHeadIsDroppedAndTheConnectionGoesOn) {
    start({}, planBodies);
    HttpTestClient client(port());
    for (const std::size_t size : {std::size_t{1}, std::size_t{70000}, std::size_t{1024 * 1024}}) {
        SCOPED_TRACE(size);
        const auto refused = client.request("POST", "/refused", {}, std::string(size, 'x'));
        EXPECT_EQ(refused.status, 403);
        EXPECT_NE(refused.header("Connection"), "close");
        // Nothing of the dropped body is taken for the next request.
        EXPECT_EQ(client.request("POST", "/held", {}, "hello").body, "POST 5");
    }
    const auto last = client.request("POST", "/refused", {{"Connection", "close"}}, "bye");
    EXPECT_EQ(last.status, 403);
    EXPECT_EQ(last.header("Connection"), "close");
    EXPECT_TRUE(client.waitForClose(5s));
}

TEST_F(TransportTest, AStreamedBodyReachesASinkThatLagsBehindWholeAndIsAnswered) {
    // Small pieces and a small bound: the reader waits for the sink again and again, and is woken while
    // the rest of the body is already there to read.
    HttpServerLimits limits;
    limits.bodyPieceBytes = 4 * 1024;
    limits.maxBodyBytesWaiting = 8 * 1024;
    start(limits, planBodies);
    const std::string body(1024 * 1024, 'x');
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(httpRequest(port(), "POST", "/upload", {}, body).body, "streamed 1048576");
    }
}

TEST_F(TransportTest, ABodyAboveTheLimitGets413WithoutBeingRead) {
    start();  // the product's limit: 512 MiB
    HttpTestClient client(port());
    client.sendRaw(
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(512ull * 1024 * 1024 + 1) +
        "\r\n\r\nsome bytes of a body that will never be complete");
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 413);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_EQ(response.body,
              R"({"error":{"code":"INVALID_REQUEST","message":"Request body too large","details":null}})");
    EXPECT_TRUE(client.waitForClose(5s));
}

TEST_F(TransportTest, AChunkedBodyGrowingPastTheLimitGets413) {
    HttpServerLimits limits;
    limits.heldBodyLimit = 1000;
    start(limits);
    HttpTestClient client(port());
    client.sendRaw("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "200\r\n" + std::string(0x200, 'y') + "\r\n";
    client.sendRaw(chunk);
    client.sendRaw(chunk);
    client.sendRaw(chunk);
    EXPECT_EQ(client.readResponse().status, 413);
    // Within the limit, chunked bodies are read whole.
    HttpTestClient small(port());
    small.sendRaw(
        "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
        "chunked\r\n\r\n5\r\nhello\r\n3\r\n!!!\r\n0\r\n\r\n");
    EXPECT_EQ(small.readResponse().body, "POST 8");
}

TEST_F(TransportTest, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
    start();
    HttpTestClient client(port());
    client.sendRaw("PUT /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    const auto interim = client.readResponse();
    EXPECT_EQ(interim.status, 100);
    client.sendRaw("hello");
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "PUT 5");

    // Too large: the final answer comes at once, without 100 Continue.
    HttpTestClient large(port());
    large.sendRaw(
        "PUT /x HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(large.readResponse().status, 413);
}

TEST_F(TransportTest, IdleAndStalledConnectionsAreClosedAfterTheInactivityTimeout) {
    HttpServerLimits limits;
    limits.ioTimeout = 200ms;
    start(limits);
    HttpTestClient idle(port());
    HttpTestClient stalled(port());
    stalled.sendRaw("GET / HTTP/1.1\r\nHo");
    EXPECT_TRUE(idle.waitForClose(3s));
    EXPECT_TRUE(stalled.waitForClose(3s));
}

TEST_F(TransportTest, AnswersArrivingLaterFromAnotherThreadKeepTheirOrderAndTheConnection) {
    start();
    HttpTestClient client(port());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(client.request("GET", "/later?n=" + std::to_string(i)).body,
                  "later n=" + std::to_string(i));
        EXPECT_EQ(client.request("GET", "/now").body, "GET 0");
    }
}

TEST_F(TransportTest, ConnectionsAreSpreadOverTheConnectionThreadsEachKeepingItsOwn) {
    HttpServerLimits limits;
    limits.connectionThreads = 3;
    start(limits);
    std::vector<std::unique_ptr<HttpTestClient>> clients;
    std::set<std::string> threads;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<HttpTestClient>(port()));
        const std::string thread = clients.back()->request("GET", "/thread").body;
        EXPECT_FALSE(thread.starts_with("server thread")) << "a request read on the server thread";
        EXPECT_EQ(clients.back()->request("GET", "/thread").body, thread) << "a connection changed threads";
        threads.insert(thread);
    }
    EXPECT_EQ(threads.size(), 3u);
}

// Bytes that differ from one position to the next, so that a misplaced block shows.
std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + i / 4096) % 251);
    }
    return bytes;
}

TEST_F(TransportTest, FileBodiesAreSentWholeAndTheConnectionStaysUsable) {
    start();
    // Far more than the socket buffers hold: the transport has to wait for the client to read.
    const std::string large = patternedBytes(24 * 1024 * 1024 + 5);
    writeFile(files / "large.jpg", large);
    writeFile(files / "thumb.jpg", patternedBytes(61440));
    writeFile(files / "empty.jpg", "");
    HttpTestClient client(port());
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"large.jpg", "thumb.jpg", "empty.jpg"}) {
            SCOPED_TRACE(name);
            const std::string expected = readFile(files / name);
            const auto response = client.request("GET", std::string("/file/") + name);
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.header("Content-Type"), "image/jpeg");
            EXPECT_EQ(response.header("Content-Length"), std::to_string(expected.size()));
            EXPECT_TRUE(response.body == expected);
            EXPECT_EQ(client.request("GET", "/now").body, "GET 0");
        }
    }
    // HEAD: the header only, with a zero length, and nothing after it.
    client.sendRaw("HEAD /file/thumb.jpg HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto head = client.readResponse(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "0");
    EXPECT_EQ(client.request("GET", "/now").body, "GET 0");
    // HTTP/1.0 without keep-alive: the file, then the end of the connection.
    HttpTestClient once(port());
    once.sendRaw("GET /file/thumb.jpg HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(once.readResponse().body == readFile(files / "thumb.jpg"));
    EXPECT_TRUE(once.waitForClose(3s));
}

TEST_F(TransportTest, AFileThatShrankOrAClientThatStopsReadingEndsTheConnection) {
    HttpServerLimits limits;
    limits.ioTimeout = 200ms;
    start(limits);
    writeFile(files / "shrinking.jpg", patternedBytes(100000));
    HttpTestClient shrinking(port());
    shrinking.sendRaw("GET /file/shrinking.jpg?shrink HTTP/1.1\r\nHost: x\r\n\r\n");
    // The length announced cannot be kept: the connection is closed after the bytes there are.
    EXPECT_THROW(shrinking.readResponse(), std::runtime_error);

    writeFile(files / "large.jpg", patternedBytes(24 * 1024 * 1024));
    HttpTestClient stalled(port());
    stalled.sendRaw("GET /file/large.jpg HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(1s);  // the client reads nothing for longer than the inactivity timeout
    EXPECT_THROW(stalled.readResponse(), std::runtime_error);
    EXPECT_EQ(httpRequest(port(), "GET", "/file/shrinking.jpg").body.size(), 50000u);  // still serving
}

TEST_F(TransportTest, AnswersCompletedOnAnotherThreadAreSentWholeInOrder) {
    start();
    const std::string large = patternedBytes(24 * 1024 * 1024 + 3);  // more than the thread can send at once
    writeFile(files / "large.jpg", large);
    writeFile(files / "thumb.jpg", patternedBytes(61440));
    HttpTestClient client(port());
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(client.request("GET", "/elsewhere/large.jpg").body == large);
        EXPECT_EQ(client.request("GET", "/elsewhere/none").body, "elsewhere");
        EXPECT_TRUE(client.request("GET", "/elsewhere/thumb.jpg").body == readFile(files / "thumb.jpg"));
        client.sendRaw("HEAD /elsewhere/thumb.jpg HTTP/1.1\r\nHost: x\r\n\r\n");
        const auto head = client.readResponse(true);
        EXPECT_EQ(head.header("Content-Length"), "0");
        EXPECT_EQ(head.header("Content-Type"), "image/jpeg");
        EXPECT_EQ(client.request("GET", "/now").body, "GET 0");
    }
    // HTTP/1.0: the answer, then the end of the connection.
    HttpTestClient once(port());
    once.sendRaw("GET /elsewhere/none HTTP/1.0\r\n\r\n");
    EXPECT_EQ(once.readResponse().body, "elsewhere");
    EXPECT_TRUE(once.waitForClose(3s));
}

TEST_F(TransportTest, AnAnswerCompletedWhileTheServerStopsIsDropped) {
    start();
    writeFile(files / "thumb.jpg", patternedBytes(61440));
    HttpTestClient client(port());
    client.sendRaw("GET /elsewhere/thumb.jpg?300 HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(50ms);  // the request has reached the handler
    stop();  // closes the connection, then waits for the helper's answer, which finds it closed
    EXPECT_TRUE(client.waitForClose(3s));
}

TEST_F(TransportTest, AThrowingBodyPlanGetsA500AndIsLogged) {
    start({}, [](const HttpRequest& head) -> BodyPlan {
        if (head.path == "/throw") {
            throw std::runtime_error("plan failed");
        }
        return {};
    });
    for (const std::string body : {"", "some body"}) {
        SCOPED_TRACE(body);
        const auto response = httpRequest(port(), "POST", "/throw", {}, body);
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.body,
                  R"({"error":{"code":"INTERNAL_ERROR","message":"Internal server error","details":null}})");
    }
    EXPECT_TRUE(log.contains("[DEBUG] HttpServer: Planning a request's body failed"));
    EXPECT_EQ(httpRequest(port(), "GET", "/now").body, "GET 0");
}

TEST_F(TransportTest, AThrowingPipelineGetsA500AndIsLogged) {
    start();
    const auto response = httpRequest(port(), "GET", "/throw");
    EXPECT_EQ(response.status, 500);
    EXPECT_TRUE(log.contains("[DEBUG] HttpServer: Request pipeline failed"));
}

// The product server with its real limits: an upload above Beast's 1 MiB default is asked for, a body
// sent whole to a route that does not exist gets the router's answer.
class ServerLimitsTest : public ApiServerFixture {};

TEST_F(ServerLimitsTest, TheProductServerAcceptsLargeBodiesAndRefusesHugeOnes) {
    makeServer();
    HttpTestClient upload(port());
    upload.sendRaw("POST /api/users/u1/patients/p1/medias HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                   std::to_string(2 * 1024 * 1024) + "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(upload.readResponse().status, 100);

    const std::string body(2 * 1024 * 1024, 'z');
    const auto large = httpRequest(port(), "POST", "/api/nowhere", {}, body);
    EXPECT_EQ(large.status, 404);
    EXPECT_EQ(large.body, "Route not found");

    HttpTestClient huge(port());
    huge.sendRaw(
        "POST /api/users/u1/patients/p1/medias HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n\r\n");
    const auto refused = huge.readResponse();
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body,
              R"({"error":{"code":"INVALID_REQUEST","message":"Request body too large","details":null}})");
}

}  // namespace
}  // namespace quorvel::test
