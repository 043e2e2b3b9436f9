// Requests whose answer does not depend on their body (an unknown route, a refused origin or host, the
// pre-flight), and bodies too large for a route that takes no upload: answered from the request's head,
// the body never read whole nor held.

#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/http_test_client.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* largeLength = "157286400";  // 150 MB, never sent

struct RefusedCase {
    std::string name;
    std::string method;
    std::string target;
    std::string fields;  // extra header fields, each ending in CRLF
    int status;
    std::string body;
    bool sameForAChunkedBody;  // whether the answer needs no byte of the body (not so for a size bound)
};

class RefusedBodiesTest : public ApiServerFixture {
  protected:
    void SetUp() override { makeServer(); }

    // The head of a request, with this server as its Host unless fields give another.
    std::string head(const RefusedCase& refused, const std::string& bodyFields) const {
        const bool ownHost = refused.fields.find("Host:") == std::string::npos;
        return refused.method + " " + refused.target + " HTTP/1.1\r\n" +
               (ownHost ? "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n" : "") + refused.fields +
               bodyFields + "\r\n";
    }

    static std::string envelope(const std::string& message) {
        return errorBody("INVALID_REQUEST", message).dump();
    }

    std::vector<RefusedCase> cases() const {
        const std::string evilOrigin = "Origin: http://evil.example\r\n";
        return {
            {"a route that takes no POST", "POST", "/api/status", "", 404, "Route not found", true},
            {"an unknown path", "PUT", "/api/nowhere", "", 404, "Route not found", true},
            {"patient creation", "POST", "/api/users/u1/patients", "", 413,
             envelope("Request body too large"), false},
            {"patient update", "PUT", "/api/users/u1/patients/p1", "", 413,
             envelope("Request body too large"), false},
            {"a user", "POST", "/api/users/u1", "", 413, envelope("Request body too large"), false},
            {"a cross-site patient creation", "POST", "/api/users/u1/patients", evilOrigin, 403,
             envelope("Cross-site request refused"), true},
            {"a cross-site upload", "POST", "/api/users/u1/patients/p1/medias", evilOrigin, 403,
             envelope("Cross-site request refused"), true},
            {"an upload through a foreign host name", "POST", "/api/users/u1/patients/p1/medias",
             "Host: evil.example:32768\r\n", 421, envelope("Unknown host"), true},
            {"a pre-flight", "OPTIONS", "/api/users/u1/patients", "", 200, "", true},
        };
    }
};

TEST_F(RefusedBodiesTest, AnswersComeOnTheHeadWhileTheBodyIsStillUnsent) {
    for (const auto& refused : cases()) {
        std::vector<std::pair<std::string, std::string>> bodyForms = {
            {"declared", "Content-Length: " + std::string(largeLength) + "\r\n"},
            {"declared, waiting for 100 Continue",
             "Content-Length: " + std::string(largeLength) + "\r\nExpect: 100-continue\r\n"},
        };
        if (refused.sameForAChunkedBody) {
            bodyForms.emplace_back("chunked", "Transfer-Encoding: chunked\r\n");
        }
        for (const auto& [form, fields] : bodyForms) {
            SCOPED_TRACE(refused.name + ", body " + form);
            HttpTestClient client(port(), 5s);
            client.sendRaw(head(refused, fields));
            // The final answer first (no 100 Continue), while the client has sent nothing of the body.
            const auto response = client.readResponse();
            EXPECT_EQ(response.status, refused.status);
            EXPECT_EQ(response.body, refused.body);
            EXPECT_EQ(response.header("Connection"), "close");
            EXPECT_TRUE(client.waitForClose(5s));
        }
    }
    EXPECT_EQ(call("GET", "/api/status").status, 200);  // still serving
}

TEST_F(RefusedBodiesTest, AChunkedBodyOnARouteWithoutUploadIsCutOffAtTheBound) {
    HttpTestClient client(port(), 5s);
    client.sendRaw(
        "POST /api/users/u1/patients HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 1 MiB and one more chunk: the server has its answer before the client would end the body.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    for (int i = 0; i < 17; ++i) {
        client.sendRaw(chunk);
    }
    const auto response = client.readResponse();
    EXPECT_EQ(response.status, 413);
    EXPECT_EQ(response.body, envelope("Request body too large"));
    EXPECT_TRUE(client.waitForClose(5s));
    EXPECT_EQ(call("GET", "/api/status").status, 200);
}

TEST_F(RefusedBodiesTest, ASmallRefusedBodyIsDroppedAndTheConnectionServesOn) {
    HttpTestClient client(port());
    const auto crossSite =
        client.request("POST", "/api/users/u1/patients", {{"Origin", "http://evil.example"}},
                       R"({"firstName":"A","lastName":"B"})");
    EXPECT_EQ(crossSite.status, 403);
    EXPECT_EQ(client.request("PATCH", "/api/status", {}, "{}").body, "Route not found");
    const auto status = client.request("GET", "/api/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.body, R"({"status":"ok"})");
}

}  // namespace
}  // namespace quorvel::test
