
/*
 * Pins the exact texts that the API's entities, errors and events produce, as JSON for clients and
 * as toString output. The JSON is compared as whole strings, so a change in key order, null
 * handling or date format fails here. The fixture supplies one patient and one media with fixed
 * dates, which the event test nests inside a larger entity. The last test covers the media type
 * helpers and needs no fixture.
 */
#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "src/features/api_server/domain/constants/supported_media_extensions.hpp"
#include "src/features/api_server/domain/entities/error_entity.hpp"
#include "src/features/api_server/domain/entities/server_status_entity.hpp"
#include "src/features/api_server/domain/entities/websocket_event_entity.hpp"
#include "src/features/api_server/domain/exceptions/media_already_exists_exception.hpp"
#include "tests/support/scoped_time_zone.hpp"

namespace quorvel {
namespace {

class EntitiesTest : public ::testing::Test {
  protected:
    // Held as a member so that the zone is in place before the test body builds its local dates
    // and stays until the test ends.
    test::ScopedTimeZone _utc{"UTC0"};

    // The name carries an accent, an apostrophe and double quotes, so that one entity shows which
    // characters JSON escapes: only the double quotes get a backslash.
    static PatientEntity patient() {
        return {"3f2c", "Élodie", "N'Guessan \"Jo\"",
                DateTime::local({.year = 2024, .month = 5, .day = 17, .hour = 14, .minute = 3, .second = 22}),
                0};
    }
    // The number in the id is the media date in milliseconds since the epoch: 1715954602000 is
    // 14:03:22 UTC on 17 May 2024. The 123 microseconds are there to force the longer date form.
    static MediaEntity media() {
        return {"IMG_1_1715954602000.jpg", "image/jpeg", 1234,
                DateTime::local({.year = 2024,
                                 .month = 5,
                                 .day = 17,
                                 .hour = 14,
                                 .minute = 3,
                                 .second = 22,
                                 .millisecond = 0,
                                 .microsecond = 123})};
    }
};

// With no microseconds the date ends in three fraction digits, ".000". JSON puts a T between date
// and time where toString puts a space.
TEST_F(EntitiesTest, PatientJsonKeepsKeyOrderAndWritesAccentsAsTheyAre) {
    EXPECT_EQ(toJsonText(patient().toJson()),
              "{\"id\":\"3f2c\",\"firstName\":\"Élodie\",\"lastName\":\"N'Guessan \\\"Jo\\\"\","
              "\"lastModifiedDate\":\"2024-05-17T14:03:22.000\",\"photosCount\":0}");
    EXPECT_EQ(patient().toString(),
              "PatientEntity(id: 3f2c, firstName: Élodie, lastName: N'Guessan \"Jo\", lastModifiedDate: "
              "2024-05-17 14:03:22.000, photosCount: 0)");
}

// A non-zero microsecond part widens the fraction to six digits: 0 ms and 123 us are written as
// ".000123".
TEST_F(EntitiesTest, MediaJsonWritesMicroseconds) {
    EXPECT_EQ(toJsonText(media().toJson()),
              "{\"id\":\"IMG_1_1715954602000.jpg\",\"mimeType\":\"image/jpeg\",\"size\":1234,"
              "\"mediaDate\":\"2024-05-17T14:03:22.000123\"}");
}

// Absent values are written as null and their keys stay, so every event has the same shape
// whatever its type.
TEST_F(EntitiesTest, EventWritesAllSevenKeysWithNullForAbsentValues) {
    const WebSocketEventEntity closed{"patient_closed", "u1",         std::nullopt, std::nullopt,
                                      std::nullopt,     std::nullopt, std::nullopt};
    EXPECT_EQ(
        toJsonText(closed.toJson()),
        "{\"type\":\"patient_closed\",\"userId\":\"u1\",\"eventId\":null,\"patient\":null,\"media\":null,"
        "\"mediaId\":null,\"deviceId\":null}");
    EXPECT_EQ(
        closed.toString(),
        "WebSocketEventEntity(type: patient_closed, userId: u1, eventId: null, patient: null, media: null, "
        "mediaId: null, deviceId: null)");

    const WebSocketEventEntity uploaded{"media_uploaded", "u1",         std::nullopt, patient(),
                                        media(),          std::nullopt, "A"};
    // The copy is a new entity and uploaded keeps its empty eventId, which is why the two compare
    // unequal below.
    const WebSocketEventEntity withId = uploaded.copyWithEventId("e-1");
    EXPECT_EQ(withId.eventId, "e-1");
    EXPECT_EQ(withId.copyWithEventId("x").patient, uploaded.patient) << "the other fields stay";
    EXPECT_NE(withId, uploaded);
    EXPECT_EQ(toJsonText(withId.toJson()),
              "{\"type\":\"media_uploaded\",\"userId\":\"u1\",\"eventId\":\"e-1\",\"patient\":" +
                  toJsonText(patient().toJson()) + ",\"media\":" + toJsonText(media().toJson()) +
                  ",\"mediaId\":null,\"deviceId\":\"A\"}");
}

// In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it. The writer must
// put U+FFFD, the bytes EF BF BD, in its place and not throw, so that one badly encoded folder
// name cannot break a whole answer.
TEST_F(EntitiesTest, NamesThatAreNotUtf8NeverMakeTheAnswerThrow) {
    PatientEntity broken = patient();
    broken.lastName = "Dupont\xe9";  // a Latin-1 name read from disk
    std::string text;
    ASSERT_NO_THROW(text = toJsonText(broken.toJson()));
    EXPECT_NE(text.find("\"lastName\":\"Dupont\xEF\xBF\xBD\""), std::string::npos) << text;
}

// The envelope writes details as null when there are none. The enum value decides both the code
// text and the HTTP status, so a change to either is visible to clients.
TEST_F(EntitiesTest, ErrorEnvelopeAndStatus) {
    EXPECT_EQ(errorResponseJson(ApiErrorCode::userNotFound, "User folder not found: nobody"),
              "{\"error\":{\"code\":\"USER_NOT_FOUND\",\"message\":\"User folder not found: nobody\","
              "\"details\":null}}");
    const ErrorEntity error{"INTERNAL_ERROR", "Internal server error", std::nullopt};
    EXPECT_EQ(ErrorResponseEntity{error}.toString(),
              "ErrorResponseEntity(error: ErrorEntity(code: INTERNAL_ERROR, message: Internal server error, "
              "details: null))");
    EXPECT_EQ(toJsonText(ServerStatusEntity{"ok"}.toJson()), "{\"status\":\"ok\"}");
    EXPECT_EQ(ServerStatusEntity{"ok"}.toString(), "ServerStatusEntity(status: ok)");
    EXPECT_EQ(httpStatus(ApiErrorCode::mediaAlreadyExists), 409);
    EXPECT_EQ(wireText(ApiErrorCode::patientNotFound), "PATIENT_NOT_FOUND");
}

TEST(SupportedMediaExtensions, JpegOnly) {
    EXPECT_TRUE(SupportedMediaExtensions::isMimeTypeSupported("IMAGE/JPEG"));
    EXPECT_FALSE(SupportedMediaExtensions::isMimeTypeSupported("image/png"));
    // The extension lookup does not report an unsupported type: it answers ".jpg" for PNG as well.
    // Whether a type is accepted has to be asked through isMimeTypeSupported.
    EXPECT_EQ(SupportedMediaExtensions::getExtensionFromMimeType("image/png"), ".jpg");
    EXPECT_TRUE(SupportedMediaExtensions::isSupportedExtension(".JPeG"));
    EXPECT_FALSE(SupportedMediaExtensions::isSupportedExtension(".png"));
    // The std::string on the right makes this a comparison of texts; two char pointers would be
    // compared by address.
    EXPECT_EQ(MediaAlreadyExistsException("IMG_1.JPG").what(),
              std::string("Media with id 'IMG_1.JPG' already exists"));
}

}  // namespace
}  // namespace quorvel
