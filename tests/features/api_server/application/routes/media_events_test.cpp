/*
 * Drives the media routes over HTTP and checks which events a WebSocket device of the same user
 * then receives. SetUp starts the server before it connects the device, so a test only has to make
 * its call and read the socket. An event arrives as three identical messages, and nextEvent takes
 * them off the socket together; reading fewer would leave copies that pass for the next event.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/features/api_server/application/routes/media_routes_fixture.hpp"
#include "tests/support/websocket_test_client.hpp"
#include "tests/support/socket_hand_over.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The events of the media routes as a device of the user receives them.
class MediaEventsTest : public MediaRoutesTest {
  protected:
    void SetUp() override {
        QUORVEL_SKIP_WITHOUT_SOCKET_HAND_OVER();
        MediaRoutesTest::SetUp();
        device = std::make_unique<WebSocketTestClient>(port(), "/api/ws?userId=u%201");
        // The upgrade and the server's bookkeeping run apart from the test; without this wait a
        // change could be announced before the device is registered.
        waitForConnections("u 1", 1);
    }

    // The three sends of the next event: identical texts; the event parsed, without its eventId.
    Json nextEvent() {
        // A send that does not come in 5 s becomes "(none)": one missing send breaks the equality,
        // and three missing ones are equal but fail to parse below.
        std::vector<std::string> sends;
        for (int i = 0; i < 3; ++i) {
            sends.push_back(device->receive(5s).value_or("(none)"));
        }
        EXPECT_EQ(sends[1], sends[0]);
        EXPECT_EQ(sends[2], sends[0]);
        Json event = Json::parse(sends[0], nullptr, false);
        if (event.is_discarded()) {
            ADD_FAILURE() << "no event: " << sends[0];
            return Json();
        }
        // The id is not predictable, so only its length is checked; it is then erased to let
        // callers compare the whole object.
        EXPECT_EQ(event["eventId"].get<std::string>().size(), 36u);
        event.erase("eventId");
        return event;
    }

    std::unique_ptr<WebSocketTestClient> device;
};

TEST_F(MediaEventsTest, UploadEditAndDeleteAreAnnouncedWithThePatient) {
    // The patient as read after each change (its date follows its photos).
    const auto patientJson = [&] {
        // Read from the store at the moment of the call, so it must run after the HTTP reply and
        // before the next change.
        return patients.getPatientById("u 1", patient.id)->toJson();
    };

    // The encoded plus must come out as "tab+1", not as a blank.
    const auto uploaded = uploadParts({filePart("photo bytes", "a.jpg")}, "?deviceId=tab%2B1");
    ASSERT_EQ(uploaded.status, 200);
    const Json media = Json::parse(uploaded.body);
    EXPECT_EQ(nextEvent(), (Json{{"type", "media_uploaded"},
                                 {"userId", "u 1"},
                                 {"patient", patientJson()},
                                 {"media", media},
                                 {"mediaId", nullptr},
                                 {"deviceId", "tab+1"}}));

    const std::string id = media["id"];
    const auto edited = call("PUT", mediasPath() + "/" + id + "/edited",
                             multipartBody({filePart("edited bytes")}), multipartHeaders());
    ASSERT_EQ(edited.status, 200);
    EXPECT_EQ(nextEvent(), (Json{{"type", "media_updated"},
                                 {"userId", "u 1"},
                                 {"patient", patientJson()},
                                 {"media", Json::parse(edited.body)},
                                 {"mediaId", nullptr},
                                 {"deviceId", nullptr}}));

    // Deleting a photo that is not there is still announced, with the id as the path carried it.
    ASSERT_EQ(call("DELETE", mediasPath() + "/IMG%20X_1.jpg?deviceId=A").status, 204);
    EXPECT_EQ(nextEvent(), (Json{{"type", "media_deleted"},
                                 {"userId", "u 1"},
                                 {"patient", patientJson()},
                                 {"media", nullptr},
                                 {"mediaId", "IMG%20X_1.jpg"},
                                 {"deviceId", "A"}}));
}

TEST_F(MediaEventsTest, APatientThatCannotBeReadIsAnnouncedAsNull) {
    // Overwrites the stored patient with invalid JSON: the upload must still succeed, and only the
    // event loses its patient.
    writeFile(patientFolder() / "_patient_info.json", "{broken");
    const auto uploaded = uploadParts({filePart("photo bytes", "a.jpg")});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    const Json event = nextEvent();
    EXPECT_EQ(event["type"], "media_uploaded");
    EXPECT_EQ(event["patient"], nullptr);
    EXPECT_EQ(event["media"], Json::parse(uploaded.body));
}

TEST_F(MediaEventsTest, AFailedUploadAnnouncesNothing) {
    EXPECT_EQ(uploadParts({filePart("photo bytes", "a.png", "image/png")}).status, 400);
    EXPECT_EQ(call("POST", mediasPath(), "{}", {{"Content-Type", "application/json"}}).status, 400);
    // Silence can only be shown by waiting, so this one wait covers both refused uploads.
    EXPECT_THAT(device->receiveFor(300ms), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
