/*
 * Checks the events that the patient routes send to the WebSocket devices of a user: who receives
 * them, how often, and what they carry. A test connects its devices first, then changes patients
 * over HTTP and reads the sockets. Creation is expected as three identical messages, whereas the
 * update, open, delete and close events are read as one message each.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/features/api_server/application/routes/patient_routes_fixture.hpp"
#include "tests/support/websocket_test_client.hpp"
#include "tests/support/socket_hand_over.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;

// The events of the patient routes as a device's WebSocket receives them.
class PatientEventsTest : public PatientRoutesTest {
  protected:
    void SetUp() override {
        QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
        PatientRoutesTest::SetUp();
    }

    // A device of the user; blanks in the id travel as %20.
    std::unique_ptr<WebSocketTestClient> connect(const std::string& userId) {
        std::string encoded;
        // Only blanks are encoded, so an id with other reserved characters, such as & or +, would
        // not arrive as written.
        for (const char c : userId) {
            encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        auto client = std::make_unique<WebSocketTestClient>(port(), "/api/ws?userId=" + encoded);
        // Counts the connections opened per user, since the wait below is for the user's total: a
        // second device of "u 1" waits for 2. Closed clients are not subtracted, so a test must
        // keep its devices open while it connects more.
        ++_connections[userId];
        waitForConnections(userId, _connections[userId]);
        return client;
    }

    // The next event, parsed; fails the test when none comes in time.
    static Json nextEvent(WebSocketTestClient& client) {
        // Takes a single message. A second copy of an event would be read as the next one and fail
        // that event's type check.
        const auto message = client.receive(5s);
        if (!message) {
            ADD_FAILURE() << "no event";
            return Json();
        }
        return Json::parse(*message);
    }

    // Works on a copy, so the caller's event keeps its eventId for further checks.
    static Json withoutEventId(Json event) {
        event.erase("eventId");
        return event;
    }

  private:
    std::map<std::string, std::size_t> _connections;
};

TEST_F(PatientEventsTest, EveryDeviceOfTheUserReceivesTheCreationThreeTimes) {
    patients.initUser("u 1");
    auto deviceA = connect("u 1");
    auto deviceB = connect("u 1");
    // Another user's device, which must hear nothing of what happens to "u 1".
    auto otherUser = connect("u2");

    const auto response =
        call("POST", "/api/users/u%201/patients?deviceId=A", R"({"firstName":"Jean","lastName":"Dupont"})");
    ASSERT_EQ(response.status, 200);
    const Json patient = Json::parse(response.body);

    // Both devices get the event, including the one that may have caused it; the deviceId in the
    // event lets a client recognise its own change.
    for (auto* device : {deviceA.get(), deviceB.get()}) {
        std::vector<std::string> messages;
        for (int send = 0; send < 3; ++send) {
            messages.push_back(device->receive(5s).value_or("(none)"));
        }
        EXPECT_EQ(messages[1], messages[0]);
        EXPECT_EQ(messages[2], messages[0]);
        const Json event = Json::parse(messages[0]);
        EXPECT_EQ(withoutEventId(event), (Json{{"type", "patient_created"},
                                               {"userId", "u 1"},
                                               {"patient", patient},
                                               {"media", nullptr},
                                               {"mediaId", nullptr},
                                               {"deviceId", "A"}}));
        EXPECT_EQ(event["eventId"].get<std::string>().size(), 36u);
    }
    EXPECT_THAT(otherUser->receiveFor(100ms), IsEmpty());
}

TEST_F(PatientEventsTest, UpdateDeleteOpenAndCloseAreAnnouncedWithTheirPatient) {
    // Created before the device connects, so the creation is not among the events read below.
    const auto created = createPatient("u1", "Jean", "Dupont");
    auto device = connect("u1");

    const auto updated = call("PUT", "/api/users/u1/patients/" + created.id + "?deviceId=tab%2B1",
                              R"({"firstName":"Jeanne","lastName":"Dupont"})");
    ASSERT_EQ(updated.status, 200);
    Json event = nextEvent(*device);
    EXPECT_EQ(event["type"], "patient_updated");
    EXPECT_EQ(event["patient"], Json::parse(updated.body));
    EXPECT_EQ(event["deviceId"], "tab+1");

    // Without a deviceId in the query the event carries null.
    ASSERT_EQ(call("POST", "/api/users/u1/patients/" + created.id + "/opened").status, 204);
    event = nextEvent(*device);
    EXPECT_EQ(event["type"], "patient_opened");
    EXPECT_EQ(event["patient"], Json::parse(updated.body));
    EXPECT_EQ(event["deviceId"], nullptr);

    // The deletion carries the patient as it was read before its folder went away.
    ASSERT_EQ(call("DELETE", "/api/users/u1/patients/" + created.id + "?deviceId=B").status, 204);
    event = nextEvent(*device);
    EXPECT_EQ(event["type"], "patient_deleted");
    EXPECT_EQ(event["patient"], Json::parse(updated.body));
    EXPECT_EQ(event["deviceId"], "B");

    // The path names no patient, so the event has none either.
    ASSERT_EQ(call("POST", "/api/users/u1/patients/closed?deviceId=B").status, 204);
    event = nextEvent(*device);
    EXPECT_EQ(withoutEventId(event), (Json{{"type", "patient_closed"},
                                           {"userId", "u1"},
                                           {"patient", nullptr},
                                           {"media", nullptr},
                                           {"mediaId", nullptr},
                                           {"deviceId", "B"}}));
}

TEST_F(PatientEventsTest, RefusedChangesAnnounceNothing) {
    // The user exists, so the refusals below come from the incomplete body and the unknown patient
    // id.
    patients.initUser("u1");
    auto device = connect("u1");
    EXPECT_EQ(call("POST", "/api/users/u1/patients", R"({"firstName":"Jean"})").status, 400);
    EXPECT_EQ(call("PUT", "/api/users/u1/patients/nope", R"({"firstName":"A","lastName":"B"})").status, 404);
    EXPECT_EQ(call("DELETE", "/api/users/u1/patients/nope").status, 404);
    EXPECT_EQ(call("POST", "/api/users/u1/patients/nope/opened").status, 404);
    // One wait after the four calls is enough: an event from any of them would still be in the
    // socket.
    EXPECT_THAT(device->receiveFor(200ms), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
