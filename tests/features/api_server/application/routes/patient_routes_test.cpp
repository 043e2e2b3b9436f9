/*
 * Sends HTTP requests for users and patients to a running server and checks the answers against
 * what the stores read back from disk. A test sets up its data through the stores or by writing
 * folders by hand, sends a request with call, then compares status, body, remaining folders and
 * log lines. The log is shared by all requests of a test, so a test that checks it in stages
 * clears it in between. Expected patients are read from the store after the request, so answer and
 * disk must agree.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/host_name.hpp>

#include "src/core/platform/folder_entries.hpp"
#include "src/core/platform/open_file.hpp"
#include "tests/features/api_server/application/routes/patient_routes_fixture.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected Content-Type follows from the body itself: pure ASCII must come as bare
// application/json, and a single byte from 0x80 up, as in "Zoé", requires the charset. The body is
// compared as parsed JSON, so spacing and escapes do not matter here.
void expectJson(const HttpTestResponse& response, int status, const Json& body) {
    EXPECT_EQ(response.status, status);
    // Where char is signed, a byte such as 0xC3 is negative and would pass for ASCII without the
    // cast.
    const bool ascii = std::all_of(response.body.begin(), response.body.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ(response.header("Content-Type").value_or(""),
              ascii ? "application/json" : "application/json; charset=utf-8");
    EXPECT_EQ(Json::parse(response.body), body) << response.body;
}

// The second attempt registers a user that already exists and must get the same 201. The folder
// list at the end shows that both attempts share one folder.
TEST_F(PatientRoutesTest, RegisteringAUserDecodesItsIdAndAnswers201Empty) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto response = call("POST", "/api/users/u%20x");
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(response.body, "");
        EXPECT_EQ(response.header("Content-Type").value_or(""), "application/json");
    }
    // In a path "+" is an ordinary character and only %2B is decoded, so "a+b%2Bc" becomes
    // "a+b+c". A query string is treated differently: there "+" stands for a blank.
    EXPECT_EQ(call("POST", "/api/users/a+b%2Bc").status, 201);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(source())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, while ElementsAre compares
    // position by position.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("user_a+b+c", "user_u x"));
    EXPECT_THAT(log.entries(), IsEmpty());
}

// The first id decodes to "../../escaped", the second to "a\b", and the last two are both "..",
// once plain and once encoded, so the check has to look at the decoded id. Registration fails with
// 500, while statistics for the same id answer 200 with zero counts.
TEST_F(PatientRoutesTest, AUserIdThatWouldLeaveTheSourceFolderIsRefused) {
    for (const char* userId : {"..%2F..%2Fescaped", "a%5Cb", "..", "%2E%2E"}) {
        SCOPED_TRACE(userId);
        // Each id must start with an empty log, since the check after the POST expects exactly one
        // line.
        log.clear();
        expectJson(call("POST", std::string("/api/users/") + userId), 500,
                   errorBody("INTERNAL_ERROR", "Failed to initialize user"));
        // The line carries the route's pattern instead of the id received, so it is the same for
        // all four ids.
        EXPECT_THAT(log.messages(),
                    ElementsAre("[DEBUG] ApiServerService: Error in POST /api/users/{userId}"));
        expectJson(call("GET", std::string("/api/users/") + userId + "/stats"), 200,
                   Json{{"patientsCount", 0},
                        {"photosCount", 0},
                        {"serverPlatform", "linux"},
                        {"serverOsVersion", "Linux 6.1.0 #1 SMP"},
                        {"serverHostname", "cabinet - cabinet.dupont.lan"},
                        {"serverVersion", "1.0.0+1"},
                        {"serverChannel", "stable"}});
    }
    // A folder could have landed beside the source folder, beside the temporary folder or inside
    // the source folder, so all three places are looked at.
    EXPECT_FALSE(fs::exists(temp / "escaped"));
    EXPECT_FALSE(fs::exists(temp.path().parent_path() / "escaped"));
    // A default-constructed iterator marks the end, so the vector holds every entry of the source
    // folder.
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(source()), fs::directory_iterator()), IsEmpty());
}

// "%E9t%C3" decodes to bytes that are not UTF-8, and "%zz" has no hex digits. Both end in the
// route's own 500 message, not in a 400.
TEST_F(PatientRoutesTest, AMalformedUserIdIsAFailureOfTheRoute) {
    expectJson(call("POST", "/api/users/%E9t%C3"), 500,
               errorBody("INTERNAL_ERROR", "Failed to initialize user"));
    expectJson(call("GET", "/api/users/%zz/patients"), 500,
               errorBody("INTERNAL_ERROR", "Failed to retrieve patients"));
}

// The counts come from the folders: the created patient and the bare "patient_old" make 2
// patients, and "a.jpg" with "b.JPEG" makes 2 photos, so the extension's case does not matter. The
// host name joins the short and the full name with " - ".
TEST_F(PatientRoutesTest, StatisticsCountFromDiskAndDescribeTheServer) {
    const auto a = createPatient("u 1", "Jean", "Dupont");
    writeFile(userFolder("u 1") / ("Jean Dupont patient_" + a.id) / "medias" / "a.jpg", "x");
    writeFile(userFolder("u 1") / ("Jean Dupont patient_" + a.id) / "medias" / "b.JPEG", "x");
    fs::create_directories(userFolder("u 1") / "patient_old");  // no _patient_info.json: still a patient

    expectJson(call("GET", "/api/users/u%201/stats"), 200,
               Json{{"patientsCount", 2},
                    {"photosCount", 2},
                    {"serverPlatform", "linux"},
                    {"serverOsVersion", "Linux 6.1.0 #1 SMP"},
                    {"serverHostname", "cabinet - cabinet.dupont.lan"},
                    {"serverVersion", "1.0.0+1"},
                    {"serverChannel", "stable"}});

    // Without a fully qualified name, or when reading it fails, the host name stands alone.
    for (const bool failing : {false, true}) {
        // The first pass gives an empty name. The second sets the name to "x" and makes reading it
        // throw, so an "x" in the answer would show that the failure was passed over.
        hostInfo->fullyQualifiedName =
            failing ? std::optional<std::string>("x") : std::optional<std::string>("");
        hostInfo->failing = failing;
        const auto response = call("GET", "/api/users/nobody/stats");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(Json::parse(response.body)["serverHostname"], "cabinet");
        // A user without a folder counts as having no patients here, whereas listing that user's
        // patients answers 404.
        EXPECT_EQ(Json::parse(response.body)["patientsCount"], 0);
    }
    // The failed look-up of the full host name leaves no line in the server's log either.
    EXPECT_THAT(log.entries(), IsEmpty());
}

// Without a source folder the statistics cannot be counted and the route answers 500, unlike an
// unknown user, who gets zeros. The logged path keeps "%20" undecoded.
TEST_F(PatientRoutesTest, StatisticsWithoutASourceFolderFailAndLogTheIdAsReceived) {
    sourceFolders.clearSourceFolderPath();
    expectJson(call("GET", "/api/users/u%201/stats"), 500,
               errorBody("INTERNAL_ERROR", "Failed to retrieve patient stats"));
    EXPECT_THAT(log.messages(), ElementsAre("[DEBUG] ApiServerService: Error in GET /api/users/u%201/stats"));
}

TEST_F(PatientRoutesTest, TheSystemsOwnHostDetailsAnswerTheStatistics) {
    // The assignment below destroys the old service only once the new one is built, so without
    // this stop both would be running for a moment.
    server->stop();
    // Leaving out the last argument makes the service use the machine's own host details instead
    // of FakeHostInfo.
    server = std::make_unique<ApiServerService>(log, patients, unusedMedia, stats, versionService, workPool,
                                                0, "127.0.0.1");
    server->start();
    const auto response = call("GET", "/api/users/nobody/stats");
    ASSERT_EQ(response.status, 200);
    const Json body = Json::parse(response.body);
#ifdef _WIN32
    EXPECT_EQ(body["serverPlatform"], "windows");
    EXPECT_THAT(body["serverOsVersion"].get<std::string>(), ::testing::StartsWith("Windows "));
#else
    EXPECT_EQ(body["serverPlatform"], "linux");
    EXPECT_THAT(body["serverOsVersion"].get<std::string>(), ::testing::StartsWith("Linux "));
#endif
    // Only the start is compared, because a full name may follow it, depending on the machine.
    EXPECT_THAT(body["serverHostname"].get<std::string>(), ::testing::StartsWith(boost::asio::ip::host_name()));
}

// Two kinds of absence are told apart: no folder for the user gives USER_NOT_FOUND, and a folder
// without that patient gives PATIENT_NOT_FOUND. The checks of the log also pin which of these
// cases are logged, which differs between routes.
TEST_F(PatientRoutesTest, MissingUsersAndPatientsAreAnswered404) {
    expectJson(call("GET", "/api/users/no%20body/patients"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: no body"));
    // The answer names the decoded id "no body", while the log line leaves the user out
    // altogether.
    EXPECT_THAT(log.messages(), ElementsAre("[DEBUG] ApiServerService: Error in GET /api/patients"));
    log.clear();

    expectJson(call("GET", "/api/users/nobody/patients/p1"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: nobody"));
    EXPECT_THAT(log.messages(), ElementsAre("[DEBUG] ApiServerService: Error in GET /api/patients/p1"));
    log.clear();

    patients.initUser("u1");
    // The patient id is used as received, not decoded.
    expectJson(call("GET", "/api/users/u1/patients/a%20b"), 404,
               errorBody("PATIENT_NOT_FOUND", "Patient with id 'a%20b' not found"));
    // Only POST reaches the closing route: a GET of "closed" asks for a patient of that id.
    expectJson(call("GET", "/api/users/u1/patients/closed"), 404,
               errorBody("PATIENT_NOT_FOUND", "Patient with id 'closed' not found"));
    expectJson(call("PUT", "/api/users/u1/patients/nope", R"({"firstName":"A","lastName":"B"})"), 404,
               errorBody("PATIENT_NOT_FOUND", "Patient with id 'nope' not found"));
    expectJson(call("DELETE", "/api/users/u1/patients/nope"), 404,
               errorBody("PATIENT_NOT_FOUND", "Patient with id 'nope' not found"));
    expectJson(call("POST", "/api/users/u1/patients/nope/opened"), 404,
               errorBody("PATIENT_NOT_FOUND", "Patient with id 'nope' not found"));
    // Five requests have run since the log was cleared, and only the PUT left a line. For a
    // patient missing from an existing user folder, the GET, DELETE and "opened" routes answer 404
    // silently.
    EXPECT_THAT(log.messages(), ElementsAre("[DEBUG] ApiServerService: Error in PUT /api/patients/nope"));
    log.clear();

    expectJson(call("PUT", "/api/users/nobody/patients/p1", R"({"firstName":"A","lastName":"B"})"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: nobody"));
    expectJson(call("DELETE", "/api/users/nobody/patients/p1"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: nobody"));
    expectJson(call("POST", "/api/users/nobody/patients/p1/opened"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: nobody"));
    // With the user folder missing, all three routes log. PUT and DELETE put the patient's id into
    // the line, while "opened" logs its bare pattern.
    EXPECT_THAT(
        log.messages(),
        ElementsAre(
            "[DEBUG] ApiServerService: Error in PUT /api/patients/p1",
            "[DEBUG] ApiServerService: Error in DELETE /api/patients/p1",
            "[DEBUG] ApiServerService: Error in POST /api/users/{userId}/patients/{patientId}/opened"));
}

// Covers the order of the list, reading a single patient, and a user whose folder exists but holds
// no patients.
TEST_F(PatientRoutesTest, ListingAndReadingGiveThePatientsNewestFirst) {
    const auto older = createPatient("u1", "Jean", "Dupont");
    const auto newer = createPatient("u1", "Zo\xC3\xA9", "Martin");
    const fs::path olderFolder = userFolder("u1") / ("Jean Dupont patient_" + older.id);
    const fs::path newerFolder = userFolder("u1") / ("Zo\xC3\xA9 Martin patient_" + newer.id);
    writeFile(olderFolder / "medias" / "a.jpg", "x");
    writeFile(newerFolder / "medias" / "a.jpg", "x");
    // The two patients are created moments apart, so one photo is set back 24 hours to put a clear
    // distance between them.
    const auto time = fs::last_write_time(olderFolder / "medias" / "a.jpg");
    fs::last_write_time(olderFolder / "medias" / "a.jpg", time - std::chrono::hours(24));
    // The entities returned at creation are older than the photos and the changed file time, so
    // the expected values are read from the store again.
    const auto fresh = [&](const PatientEntity& patient) {
        return *patients.getPatientById("u1", patient.id);
    };

    const auto list = call("GET", "/api/users/u1/patients");
    expectJson(list, 200, Json{{"patients", Json::array({fresh(newer).toJson(), fresh(older).toJson()})}});
    EXPECT_EQ(list.header("Content-Type").value_or(""), "application/json; charset=utf-8");
    expectJson(call("GET", "/api/users/u1/patients/" + older.id), 200, fresh(older).toJson());

    // An existing folder without patients is an empty list with 200, not a 404.
    patients.initUser("empty");
    expectJson(call("GET", "/api/users/empty/patients"), 200, Json{{"patients", Json::array()}});
}

// One request body with its expected outcome. An empty code selects the success checks in the
// loop, otherwise code is compared with the error in the answer.
struct CreationCase {
    std::string name;
    std::string body;
    int status;
    std::string code;  // empty for a created patient
    // Only rows about character sets need to give their own value.
    std::string contentType = "application/json";
};

// Names that are missing, null or empty give 400, while a body that cannot be read or has the
// wrong types gives 500. Names made of blanks are accepted. Each row starts from an empty user
// folder, so the number of folders afterwards shows whether the request created a patient.
TEST_F(PatientRoutesTest, CreationBodies) {
    // The byte 0xE9 is sent under three content types: it fails without a charset and as US-ASCII,
    // and is accepted as ISO-8859-1, where it means é. The Latin-1 row must stay last, because the
    // check after the loop reads the patient it leaves behind.
    const std::vector<CreationCase> cases = {
        {"last name missing", R"({"firstName":"Jean"})", 400, "INVALID_REQUEST"},
        {"last name empty", R"({"firstName":"Jean","lastName":""})", 400, "INVALID_REQUEST"},
        {"last name null", R"({"firstName":"Jean","lastName":null})", 400, "INVALID_REQUEST"},
        {"no names", R"({})", 400, "INVALID_REQUEST"},
        {"first name a number", R"({"firstName":3,"lastName":"Dupont"})", 500, "INTERNAL_ERROR"},
        {"last name an object", R"({"firstName":"Jean","lastName":{}})", 500, "INTERNAL_ERROR"},
        {"not JSON", "firstName=Jean&lastName=Dupont", 500, "INTERNAL_ERROR"},
        {"empty body", "", 500, "INTERNAL_ERROR"},
        {"an array", R"(["Jean","Dupont"])", 500, "INTERNAL_ERROR"},
        {"a string", R"("Jean Dupont")", 500, "INTERNAL_ERROR"},
        {"not UTF-8", "{\"firstName\":\"Zo\xE9\",\"lastName\":\"D\"}", 500, "INTERNAL_ERROR"},
        {"blank names", R"({"firstName":" ","lastName":"  "})", 200, ""},
        {"other members", R"({"firstName":"Jean","lastName":"Dupont","age":40})", 200, ""},
        {"US-ASCII body with a byte above 127", "{\"firstName\":\"Zo\xE9\",\"lastName\":\"D\"}", 500,
         "INTERNAL_ERROR", "application/json; charset=us-ascii"},
        {"Latin-1 body", "{\"firstName\":\"Zo\xE9\",\"lastName\":\"D\"}", 200, "",
         "application/json; charset=ISO-8859-1"},
    };
    patients.initUser("u1");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Removes the patient of the previous row, which would otherwise be counted again.
        fs::remove_all(userFolder("u1"));
        patients.initUser("u1");
        const auto response =
            call("POST", "/api/users/u1/patients", testCase.body, {{"Content-Type", testCase.contentType}});
        EXPECT_EQ(response.status, testCase.status);
        const Json body = Json::parse(response.body);
        const auto folders =
            std::distance(fs::directory_iterator(userFolder("u1")), fs::directory_iterator());
        if (testCase.code.empty()) {
            EXPECT_EQ(folders, 1);
            // The answer must equal what the store reads back under the id just given, not merely
            // repeat the request.
            EXPECT_EQ(body, patients.getPatientById("u1", body["id"])->toJson());
        } else {
            EXPECT_EQ(folders, 0);
            EXPECT_EQ(body["error"]["code"], testCase.code);
            EXPECT_EQ(body["error"]["message"], testCase.status == 400 ? "firstName and lastName are required"
                                                                       : "Failed to create patient");
        }
    }
    // The single byte 0xE9 from the last row must have been stored as the UTF-8 pair 0xC3 0xA9.
    const auto latin1 = patients.getAllPatients("u1");
    ASSERT_EQ(latin1.size(), 1u);
    EXPECT_EQ(latin1[0].firstName, "Zo\xC3\xA9");
}

// The folder name is shortened, while the info file and the answers keep the full names. A rename
// has to shorten again for the new names.
TEST_F(PatientRoutesTest, NamesTooLongForAFolderNameAreServedWhole) {
    std::string longName;  // 150 é: 300 bytes, more than a folder name may have
    for (int i = 0; i < 150; ++i) {
        longName += "\xC3\xA9";
    }
    patients.initUser("u1");

    const Json body{{"firstName", longName}, {"lastName", "Dupont"}};
    const auto created = call("POST", "/api/users/u1/patients", body.dump());

    // An error answer has no id, so the test cannot go on without a created patient.
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = Json::parse(created.body)["id"];
    // Lists the folder anew at each call, so the second use sees the result of the rename.
    const auto folders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(userFolder("u1"))) {
            names.push_back(utf8Of(entry.path().filename()));
        }
        return names;
    };
    // The names are cut to 210 bytes, here 105 whole é, so "Dupont" drops out. With " patient_" (9
    // bytes) and an id of 36 characters this makes 255 bytes.
    ASSERT_THAT(folders(), ElementsAre(longName.substr(0, 210) + " patient_" + id));
    // Past 260 characters on Windows: read as the store reads, in the long form (the C runtime's streams
    // stop at 260).
    EXPECT_EQ(OpenFile::openRegular(storagePath(userFolder("u1")) / pathFromUtf8(folders()[0]) /
                                    "_patient_info.json")
                  .value()
                  .readAll(),
              body.dump());
    expectJson(call("GET", "/api/users/u1/patients/" + id), 200, patients.getPatientById("u1", id)->toJson());
    EXPECT_EQ(patients.getPatientById("u1", id)->firstName, longName);

    const auto renamed = call("PUT", "/api/users/u1/patients/" + id,
                              Json{{"firstName", "Marie"}, {"lastName", longName}}.dump());

    EXPECT_EQ(renamed.status, 200) << renamed.body;
    // "Marie " takes 6 of the 210 bytes and leaves 204, which is 102 whole é, so no character is
    // split. The folder count of one shows that the old folder was renamed, not copied.
    EXPECT_THAT(folders(), ElementsAre("Marie " + longName.substr(0, 204) + " patient_" + id));
    const auto listed = call("GET", "/api/users/u1/patients");
    expectJson(listed, 200, Json{{"patients", Json::array({patients.getPatientById("u1", id)->toJson()})}});
    EXPECT_EQ(Json::parse(listed.body)["patients"][0]["lastName"], longName);
}

TEST_F(PatientRoutesTest, FailuresOfCreationAreAnswered) {
    expectJson(call("POST", "/api/users/nobody/patients", R"({"firstName":"A","lastName":"B"})"), 404,
               errorBody("USER_NOT_FOUND", "User folder not found: nobody"));
    EXPECT_THAT(log.messages(), ElementsAre("[DEBUG] ApiServerService: Error in POST /api/patients"));
    // From here on the same kind of request fails with 500 instead of 404, although "u1" has no
    // folder either: without a source folder the user cannot be looked for at all.
    sourceFolders.clearSourceFolderPath();
    expectJson(call("POST", "/api/users/u1/patients", R"({"firstName":"A","lastName":"B"})"), 500,
               errorBody("INTERNAL_ERROR", "Failed to create patient"));
    expectJson(call("POST", "/api/users/u1"), 500, errorBody("INTERNAL_ERROR", "Failed to initialize user"));
    expectJson(call("GET", "/api/users/u1/patients"), 500,
               errorBody("INTERNAL_ERROR", "Failed to retrieve patients"));
}

// A folder of the old form is named by the id alone. The update stores the names and renames the
// folder to "Marie Curie patient_" plus the id, and the photos must move with it.
TEST_F(PatientRoutesTest, UpdateGivesAnOldFormFolderTheNamesAndAnswersThePatient) {
    patients.initUser("u1");
    const std::string id = "0b6f4c1e-6a43-4f0c-9f5e-0d1b2c3d4e5f";
    writeFile(userFolder("u1") / ("patient_" + id) / "_patient_info.json",
              R"({"firstName":"","lastName":""})");
    writeFile(userFolder("u1") / ("patient_" + id) / "medias" / "a.jpg", "photo");

    const auto response =
        call("PUT", "/api/users/u1/patients/" + id, R"({"firstName":"Marie","lastName":"Curie"})");

    const auto stored = patients.getPatientById("u1", id);
    // The value is dereferenced below, so the test stops here if the patient is gone.
    ASSERT_TRUE(stored.has_value());
    expectJson(response, 200, stored->toJson());
    EXPECT_EQ(stored->firstName, "Marie");
    EXPECT_EQ(readFile(userFolder("u1") / ("Marie Curie patient_" + id) / "medias" / "a.jpg"), "photo");
    EXPECT_FALSE(fs::exists(userFolder("u1") / ("patient_" + id)));

    // An update needs both names, as creation does; it does not keep the stored last name when one
    // is left out.
    expectJson(call("PUT", "/api/users/u1/patients/" + id, R"({"firstName":"Marie"})"), 400,
               errorBody("INVALID_REQUEST", "firstName and lastName are required"));
}

// Two folders carry the same id here. The update must still succeed, by writing the names into the
// patient's present folder and leaving that folder under its old name.
TEST_F(PatientRoutesTest, UpdateNeverRenamesOntoAnotherFolder) {
    patients.initUser("u1");
    const std::string id = "0b6f4c1e-6a43-4f0c-9f5e-0d1b2c3d4e5f";
    writeFile(userFolder("u1") / ("patient_" + id) / "_patient_info.json",
              R"({"firstName":"","lastName":""})");
    writeFile(userFolder("u1") / ("patient_" + id) / "medias" / "mine.jpg", "mine");
    // A copy of the folder made by hand already bears the new name: it must stay as it is.
    writeFile(userFolder("u1") / ("Marie Curie patient_" + id) / "medias" / "theirs.jpg", "theirs");

    const auto response =
        call("PUT", "/api/users/u1/patients/" + id, R"({"firstName":"Marie","lastName":"Curie"})");

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(Json::parse(response.body)["firstName"], "Marie");
    EXPECT_EQ(readFile(userFolder("u1") / ("patient_" + id) / "medias" / "mine.jpg"), "mine");
    EXPECT_EQ(readFile(userFolder("u1") / ("patient_" + id) / "_patient_info.json"),
              R"({"firstName":"Marie","lastName":"Curie"})");
    EXPECT_EQ(readFile(userFolder("u1") / ("Marie Curie patient_" + id) / "medias" / "theirs.jpg"), "theirs");
    // An info file here would mean that the update had written into the copy.
    EXPECT_FALSE(fs::exists(userFolder("u1") / ("Marie Curie patient_" + id) / "_patient_info.json"));
}

// Deleting takes the patient's folder with its photos but leaves the user's folder in place, so
// the user stays registered.
TEST_F(PatientRoutesTest, DeleteRemovesThePatientAndOpenedAndClosedAnswer204) {
    const auto patient = createPatient("u1", "Jean", "Dupont");
    writeFile(userFolder("u1") / ("Jean Dupont patient_" + patient.id) / "medias" / "a.jpg", "x");

    // This has to come before the DELETE, since "opened" answers 404 for a patient that no longer
    // exists.
    const auto opened = call("POST", "/api/users/u1/patients/" + patient.id + "/opened");
    EXPECT_EQ(opened.status, 204);
    EXPECT_EQ(opened.body, "");
    const auto deleted = call("DELETE", "/api/users/u1/patients/" + patient.id);
    EXPECT_EQ(deleted.status, 204);
    EXPECT_EQ(deleted.body, "");
    EXPECT_TRUE(fs::is_directory(userFolder("u1")));
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(userFolder("u1")), fs::directory_iterator()),
                IsEmpty());

    // Closing names no patient and looks nothing up: also for a user without a folder.
    EXPECT_EQ(call("POST", "/api/users/nobody/patients/closed").status, 204);
    // None of these successful requests writes a line to the server's log.
    EXPECT_THAT(log.entries(), IsEmpty());
}

}  // namespace
}  // namespace quorvel::test
