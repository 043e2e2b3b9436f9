// The request pipeline of a real server: CORS answer, router, status route, error layer, HEAD, keep-alive.

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/http_test_client.hpp"

namespace quorvel::test {
namespace {

class PipelineTest : public ApiServerFixture {
  protected:
    // GoogleTest builds a new fixture object for each test, so the port and the log entries seen
    // in a test belong to its own server.
    void SetUp() override { makeServer(); }
};

TEST_F(PipelineTest, OptionsIsAnsweredOnAnyPathWithTheCorsHeaders) {
    // Two of these paths have no route: a GET of "/api/status/" gets a 404 further down. The 200
    // here therefore shows that OPTIONS is answered without the router finding a match.
    for (const std::string path :
         {"/api/status", "/api/users/u1/patients", "/nothing/here", "/api/status/"}) {
        SCOPED_TRACE(path);
        const auto response = httpRequest(port(), "OPTIONS", path);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "");
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(response.header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
        EXPECT_EQ(response.header("Access-Control-Allow-Headers"), "Content-Type");
    }
}

TEST_F(PipelineTest, NoCorsHeaderOutsideOptions) {
    // The cases take different ways through the pipeline: a routed answer, its HEAD form, a 404,
    // and the WebSocket path asked for without an upgrade.
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/status"}, {"HEAD", "/api/status"}, {"GET", "/missing"}, {"GET", "/api/ws"}}) {
        SCOPED_TRACE(method + " " + path);
        const auto response = httpRequest(port(), method, path);
        for (const auto& [name, value] : response.headers) {
            EXPECT_FALSE(name.starts_with("Access-Control")) << name;
        }
    }
}

TEST_F(PipelineTest, PagesOfOtherSitesCannotChangeAnythingNorReachUsThroughAForeignName) {
    // Through the whole pipeline: the refusal comes before any route, the pre-flight keeps its answer.
    HttpTestClient client(port());
    // The three requests share one connection, so the refusal must leave it usable for the
    // pre-flight and the read that follow.
    const auto created = client.request("POST", "/api/users/u1", {{"Origin", "http://evil.example"}});
    EXPECT_EQ(created.status, 403);
    EXPECT_EQ(Json::parse(created.body), errorBody("INVALID_REQUEST", "Cross-site request refused"));
    EXPECT_EQ(client.request("OPTIONS", "/api/users/u1", {{"Origin", "http://evil.example"}}).status, 200);
    const auto read = client.request("GET", "/api/status", {{"Origin", "http://evil.example"}});
    EXPECT_EQ(read.status, 200);
    // The read is answered, but without this header a browser keeps the response from the foreign
    // page's script.
    EXPECT_FALSE(read.hasHeader("Access-Control-Allow-Origin"));

    HttpTestClient rebound(port());
    // Written raw to set the Host line by hand. The port is the server's real one, so the name
    // alone causes the 421.
    rebound.sendRaw("GET /api/status HTTP/1.1\r\nHost: evil.example:" + std::to_string(port()) + "\r\n\r\n");
    const auto refused = rebound.readResponse();
    EXPECT_EQ(refused.status, 421);
    EXPECT_EQ(Json::parse(refused.body), errorBody("INVALID_REQUEST", "Unknown host"));
}

TEST_F(PipelineTest, StatusRouteAnswersOkInJson) {
    const auto response = httpRequest(port(), "GET", "/api/status");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"status":"ok"})");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    // The body {"status":"ok"} is 15 bytes: 8 for the quoted key, 4 for the quoted value, and the
    // colon and two braces.
    EXPECT_EQ(response.header("Content-Length"), "15");
    EXPECT_FALSE(response.hasHeader("Content-Encoding"));
}

TEST_F(PipelineTest, ResponsesAreNeverCompressed) {
    // The client offers three encodings, so a server able to compress would have its chance here.
    const auto response =
        httpRequest(port(), "GET", "/api/status", {{"Accept-Encoding", "gzip, deflate, br"}});
    EXPECT_EQ(response.body, R"({"status":"ok"})");
    EXPECT_FALSE(response.hasHeader("Content-Encoding"));
}

TEST_F(PipelineTest, HeadKeepsStatusAndHeadersWithoutBody) {
    HttpTestClient client(port());
    const auto head = client.request("HEAD", "/api/status");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Type"), "application/json");
    // HEAD reports 0 here, not the 15 that GET gives for the same route. A change that makes the
    // two lengths agree breaks this expectation.
    EXPECT_EQ(head.header("Content-Length"), "0");
    // No body was sent: the next answer on the same connection starts right away.
    const auto get = client.request("GET", "/api/status");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, R"({"status":"ok"})");
}

TEST_F(PipelineTest, UnmatchedRequestsGetRouteNotFoundAsPlainText) {
    // Matching is exact: a trailing slash or another letter case is enough to miss. A known path
    // with an unsupported method, such as POST on "/api/status", also gives 404 and not 405.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GET", "/api/status/"},  {"GET", "/API/status"},   {"GET", "/api/users"},
        {"PATCH", "/api/status"}, {"POST", "/api/status"},  {"GET", "/"},
        {"DELETE", "/api/ws"},    {"GET", "/api/st%61tus"},  // percent-encoding is not decoded for matching
    };
    for (const auto& [method, path] : cases) {
        SCOPED_TRACE(method + " " + path);
        const auto response = httpRequest(port(), method, path);
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.body, "Route not found");
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
    }
}

TEST_F(PipelineTest, ErrorEscapingAHandlerBecomesTheInternalErrorEnvelope) {
    // The second decoding of this userId fails ("%25zz" -> "%zz"): nothing in the handler catches it.
    const auto response = httpRequest(port(), "GET", "/api/ws?userId=%25zz");
    // The request carries no upgrade headers, so the userId is decoded before their absence could
    // settle the answer.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    // The client gets a fixed text with null details, so nothing about the failed decoding shows
    // in the response; the failure is noted in the log.
    EXPECT_EQ(response.body,
              R"({"error":{"code":"INTERNAL_ERROR","message":"Internal server error","details":null}})");
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Unhandled error"));
    // The server goes on serving.
    EXPECT_EQ(httpRequest(port(), "GET", "/api/status").status, 200);
}

TEST_F(PipelineTest, KeepAliveServesManyRequestsOnOneConnection) {
    HttpTestClient client(port());
    for (int i = 0; i < 20; ++i) {
        // The two remainders mix methods and paths: i = 0 is GET /api/status, 1 is OPTIONS /x, 2
        // is GET /x and 3 is OPTIONS /api/status. GET /x has no route, so a 404 must keep the
        // connection open too.
        const auto response =
            client.request(i % 2 == 0 ? "GET" : "OPTIONS", i % 3 == 0 ? "/api/status" : "/x");
        // A failure here ends the test, since later rounds depend on the same connection. The
        // bound is 500 because the 404s are expected.
        ASSERT_LT(response.status, 500);
        EXPECT_NE(response.header("Connection"), "close");
    }
    // Pipelined: two requests in one write, two answers in order.
    client.sendRaw("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The differing statuses prove the order: swapped answers would give 404 first.
    EXPECT_EQ(client.readResponse().status, 200);
    EXPECT_EQ(client.readResponse().status, 404);
}

TEST_F(PipelineTest, ConnectionCloseIsHonoured) {
    HttpTestClient client(port());
    // HTTP/1.1 connections persist by default, so the server has to act on this header, both by
    // repeating it in the answer and by closing afterwards.
    const auto response = client.request("GET", "/api/status", {{"Connection", "close"}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Connection"), "close");
    EXPECT_TRUE(client.waitForClose(std::chrono::seconds(5)));
}

TEST_F(PipelineTest, Http10ClientsAreServedAndClosed) {
    HttpTestClient client(port());
    // HTTP/1.0 requires no Host header, and the request must not be refused for lacking one. It
    // doesn't ask for keep-alive either, so the connection ends after the one answer.
    client.sendRaw("GET /api/status HTTP/1.0\r\n\r\n");
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"status":"ok"})");
    EXPECT_TRUE(client.waitForClose(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quorvel::test
