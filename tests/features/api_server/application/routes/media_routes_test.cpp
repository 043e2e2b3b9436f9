/*
 * Exercises the media routes end to end: multipart uploads and edits go in over HTTP, and the
 * replies, the files on disk and the server's log are compared with exact expectations. The
 * fixture gives each test its own server, temporary source folder and fake clock, so ids that
 * contain the time can be computed in advance. The fake image processing prefixes the source
 * bytes, which lets a test tell from a thumbnail or preview which version of the photo it was made
 * from. Refusals are checked twice over, by their error body and by what they leave in the
 * folders.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/features/api_server/application/routes/media_routes_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace quorvel::test {
namespace {

using ::testing::IsEmpty;

// Deterministic content that opens with a JPEG signature. A byte depends only on its index, so a
// shorter result is a prefix of a longer one, and sizes below 4 still give the 4 signature bytes.
std::string photoBytes(std::size_t size = 50'000) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    for (std::size_t i = bytes.size(); i < size; ++i) {
        // Index 7 gives 917 + 1 = 918, and 918 & 0xFF = 150. The i / 7 term shifts the sequence so
        // that it does not simply repeat every 256 bytes.
        bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);  // every byte value, CR and LF included
    }
    return bytes;
}

TEST_F(MediaRoutesTest, AnUploadedPhotoIsListedAndServedByteForByte) {
    const std::string bytes = photoBytes(3'000'000);
    // The plain form field in front has no filename and must be passed over, neither stored nor
    // mixed into the photo's bytes.
    const auto uploaded = uploadParts({{{"content-disposition: form-data; name=\"note\""}, "first visit"},
                                       filePart(bytes, "IMG_0042.JPG")});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    EXPECT_EQ(uploaded.header("Content-Type"), "application/json");
    // The id is the client's name with the clock's milliseconds put before the extension, whose
    // case is kept. It is also the file name under medias.
    const std::string id = "IMG_0042_" + std::to_string(clock.now().millisecondsSinceEpoch()) + ".JPG";
    const Json entity = Json{{"id", id},
                             {"mimeType", "image/jpeg"},
                             {"size", bytes.size()},
                             {"mediaDate", "2026-12-15T10:30:00.250"}};
    EXPECT_EQ(Json::parse(uploaded.body), entity);
    EXPECT_EQ(readFile(medias() / id), bytes);

    const auto listed = call("GET", mediasPath());
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(Json::parse(listed.body), (Json{{"media", Json::array({entity})}}));

    const auto raw = call("GET", mediasPath() + "/" + id + "/raw");
    ASSERT_EQ(raw.status, 200);
    EXPECT_EQ(raw.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.header("Content-Length"), std::to_string(bytes.size()));
    // Compared as a bool, so that a mismatch does not print two strings of 3 MB.
    EXPECT_TRUE(raw.body == bytes);
    for (const char* cachingHeader : {"ETag", "Expires", "Last-Modified", "Cache-Control"}) {
        EXPECT_FALSE(raw.hasHeader(cachingHeader)) << cachingHeader;
    }

    const auto thumbnail = call("GET", mediasPath() + "/" + id + "/thumbnail");
    ASSERT_EQ(thumbnail.status, 200);
    EXPECT_EQ(thumbnail.header("Content-Type"), "image/jpeg");
    // The fake's prefix followed by the full content proves that the thumbnail was made from the
    // uploaded bytes.
    EXPECT_TRUE(thumbnail.body == "thumbnail of " + bytes);
    const auto preview = call("GET", mediasPath() + "/" + id + "/preview");
    ASSERT_EQ(preview.status, 200);
    EXPECT_EQ(preview.header("Content-Type"), "image/jpeg");
    EXPECT_TRUE(preview.body == "preview of " + bytes);
}

TEST_F(MediaRoutesTest, HeadOnTheGettersGivesTheHeadersWithoutBody) {
    const auto uploaded = uploadParts({filePart(photoBytes(), "a.jpg")});
    ASSERT_EQ(uploaded.status, 200);
    const std::string id = Json::parse(uploaded.body)["id"];
    for (const char* getter : {"/raw", "/thumbnail", "/preview"}) {
        SCOPED_TRACE(getter);
        // A new connection for each getter, so stray bytes after one reply cannot disturb the
        // check of another.
        HttpTestClient client(port());
        client.sendRaw("HEAD " + mediasPath() + "/" + id + getter + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto head = client.readResponse(true);
        EXPECT_EQ(head.status, 200);
        EXPECT_TRUE(head.body.empty());
        EXPECT_TRUE(head.hasHeader("Content-Type"));
        // The connection stays usable: no stray body bytes were sent.
        EXPECT_EQ(client.request("GET", "/api/status").status, 200);
    }
}

TEST_F(MediaRoutesTest, RefusesUploadsThatCarryNoUsableFile) {
    const std::string bytes = photoBytes();
    // One refused request: the body and headers as sent, and the exact message expected with
    // status 400 and code INVALID_REQUEST.
    struct Case {
        const char* name;
        std::string body;
        HttpTestClient::Headers headers;
        std::string message;
    };
    // The rows go from the request's Content-Type to the parts and then to the multipart syntax. A
    // part counts as a file by its filename parameter, not by name="file", and an empty file
    // counts as no file. The cut body keeps 30,000 bytes of a photo of 50,000, so its closing
    // boundary is gone. Without the blank line the photo's first bytes are read as a header line,
    // which has no colon. The 100,000 letters of x-big exceed the limit of 16 KiB, or 16,384
    // bytes.
    const std::vector<Case> cases = {
        {"JSON body",
         R"({"file":"x"})",
         {{"Content-Type", "application/json"}},
         "Content-Type must be multipart/form-data"},
        {"no Content-Type", multipartBody({filePart(bytes)}), {}, "Content-Type must be multipart/form-data"},
        {"no boundary",
         multipartBody({filePart(bytes)}),
         {{"Content-Type", "multipart/form-data"}},
         "Content-Type must be multipart/form-data"},
        {"empty boundary",
         multipartBody({filePart(bytes)}),
         {{"Content-Type", "multipart/form-data; boundary="}},
         "Content-Type must be multipart/form-data"},
        {"no file part", multipartBody({{{"content-disposition: form-data; name=\"file\""}, bytes}}),
         multipartHeaders(), "No file data found in request"},
        {"no part at all", multipartBody({}), multipartHeaders(), "No file data found in request"},
        {"empty file", multipartBody({filePart("")}), multipartHeaders(), "No file data found in request"},
        {"file part without content type",
         multipartBody({{{"content-disposition: form-data; name=\"file\"; filename=\"a.jpg\""}, bytes}}),
         multipartHeaders(), "No Content-Type header found for uploaded file"},
        {"empty quoted file name", multipartBody({filePart(bytes, "")}), multipartHeaders(),
         "No filename found in Content-Disposition header"},
        {"PNG", multipartBody({filePart(bytes, "a.png", "image/png")}), multipartHeaders(),
         "Unsupported mime type: image/png. Supported mime types: image/jpeg"},
        {"body cut before the closing boundary", multipartBody({filePart(bytes)}).substr(0, 30'000),
         multipartHeaders(), "Malformed multipart body: the body ends before the closing boundary"},
        {"CR-less line ends",
         "--" + std::string(formBoundary) + "\ncontent-type: image/jpeg\n\nabc\n--" +
             std::string(formBoundary) + "--\n",
         multipartHeaders(), "Malformed multipart body: a boundary line does not end with CRLF"},
        {"headers without the blank line",
         "--" + std::string(formBoundary) +
             "\r\ncontent-type: image/jpeg\r\ncontent-disposition: form-data; filename=\"a.jpg\"\r\n"
             "\xFF\xD8\xFF\xE0 JFIF\r\nmore bytes\r\n--" +
             std::string(formBoundary) + "--\r\n",
         multipartHeaders(), "Malformed multipart body: a header line has no name and colon"},
        {"huge header block",
         "--" + std::string(formBoundary) + "\r\nx-big: " + std::string(100'000, 'a') + "\r\n\r\nx\r\n--" +
             std::string(formBoundary) + "--\r\n",
         multipartHeaders(), "Malformed multipart body: the part headers are larger than 16 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = call("POST", mediasPath(), c.body, c.headers);
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(Json::parse(response.body), errorBody("INVALID_REQUEST", c.message));
    }
    // The medias folder does not exist before the first stored photo, so its absence shows that
    // none of the refused bodies got that far.
    EXPECT_FALSE(std::filesystem::exists(medias()));
    EXPECT_EQ(call("GET", "/api/status").status, 200);
}

TEST_F(MediaRoutesTest, ReadsTheFileNameAndTypeOfTheLastFilePart) {
    // An unquoted file name runs on past its blank, giving "IMG 7.jpg" and not "IMG". The type is
    // matched without regard to case but reported back as the client wrote it.
    const auto unquoted = uploadParts(
        {{{"Content-Type: IMAGE/JPEG", "Content-Disposition: form-data; name=\"file\"; filename=IMG 7.jpg"},
          photoBytes()}});
    ASSERT_EQ(unquoted.status, 200) << unquoted.body;
    const Json entity = Json::parse(unquoted.body);
    EXPECT_THAT(entity["id"].get<std::string>(), ::testing::StartsWith("IMG 7_"));
    EXPECT_EQ(entity["mimeType"], "IMAGE/JPEG");

    // Two file parts: the second's bytes and type; its name only when it has one.
    const auto twoFiles = uploadParts(
        {filePart("first bytes", "first.jpg", "image/png"),
         {{"content-type: image/jpeg", "content-disposition: form-data; name=\"file\"; filename=\"\""},
          "second bytes"}});
    // The first part's image/png would be refused on its own; the 200 shows that only the last
    // file part's type is judged.
    ASSERT_EQ(twoFiles.status, 200) << twoFiles.body;
    const Json second = Json::parse(twoFiles.body);
    EXPECT_THAT(second["id"].get<std::string>(), ::testing::StartsWith("first_"));
    EXPECT_EQ(readFile(medias() / second["id"].get<std::string>()), "second bytes");

    // Only the last component of a Windows path may reach the id, on whichever system the server
    // runs.
    const auto withDirectories = uploadParts({filePart(photoBytes(), "C:\\photos\\a.jpg")});
    ASSERT_EQ(withDirectories.status, 200);
    EXPECT_THAT(Json::parse(withDirectories.body)["id"].get<std::string>(), ::testing::StartsWith("a_"));
}

TEST_F(MediaRoutesTest, APhotoNamedLikeAWindowsDeviceIsStoredUnderANameEverySystemTakes) {
    const std::string ms = std::to_string(clock.now().millisecondsSinceEpoch());
    struct Case {
        std::string clientName;
        std::string id;
    };
    // In "nul.tar.jpg" the date goes before ".jpg", so the text before the first dot would still
    // be the device name "nul"; hence the extra underscore there. In "scan|1.jpg." the bar becomes
    // an underscore and the final dot is dropped, which leaves ".jpg" as the extension.
    const std::vector<Case> cases{
        {"CON.jpg", "CON_" + ms + ".jpg"},  // the date already makes it no device
        {"nul.tar.jpg", "nul_.tar_" + ms + ".jpg"},
        {"scan|1.jpg.", "scan_1_" + ms + ".jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientName);
        // The name at the end makes the content differ per case, so a file or thumbnail of another
        // case cannot pass the comparisons.
        const std::string bytes = photoBytes(1000) + c.clientName;
        const auto uploaded = uploadParts({filePart(bytes, c.clientName)});
        ASSERT_EQ(uploaded.status, 200) << uploaded.body;
        EXPECT_EQ(Json::parse(uploaded.body)["id"], c.id);
        EXPECT_EQ(readFile(medias() / c.id), bytes);
        const auto thumbnail = call("GET", mediasPath() + "/" + c.id + "/thumbnail");
        EXPECT_EQ(thumbnail.status, 200);
        EXPECT_TRUE(thumbnail.body == "thumbnail of " + bytes);
    }
#ifndef _WIN32  // where no file can bear that name
    // A photo copied into medias by hand keeps its name and is served under it.
    writeFile(medias() / "nul.jpg", "copied by hand");
    const auto copied = call("GET", mediasPath() + "/nul.jpg/raw");
    EXPECT_EQ(copied.status, 200);
    EXPECT_EQ(copied.body, "copied by hand");
#endif
}

TEST_F(MediaRoutesTest, TheSamePhotoTwiceIsAConflictNamingTheStoredFile) {
    const auto first = uploadParts({filePart(photoBytes(), "IMG_0042.JPG")});
    ASSERT_EQ(first.status, 200);
    const std::string stored = Json::parse(first.body)["id"];
    // Five seconds later a new id would carry another time, so the conflict cannot come from two
    // equal ids.
    clock.set(clock.now().plusMicroseconds(5'000'000));
    // Both retries carry 1,000 bytes instead of the stored 50,000, so it is the name that
    // conflicts. "IMG.JPG" conflicts too, because the stored "IMG_0042_" plus time also begins
    // with "IMG_" and ends in ".JPG".
    for (const char* name : {"IMG_0042.JPG", "IMG.JPG"}) {
        SCOPED_TRACE(name);
        // Emptied in each round, so that exactly one entry can be demanded for the one refusal.
        log.clear();
        const auto again = uploadParts({filePart(photoBytes(1000), name)});
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(Json::parse(again.body),
                  errorBody("MEDIA_ALREADY_EXISTS", "Media with id '" + stored + "' already exists"));
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message,
                  "[DEBUG] ApiServerService: Error in POST /api/users/{userId}/patients/{patientId}/medias");
        EXPECT_EQ(entries[0].errorText, "Media with id '" + stored + "' already exists");
    }
    EXPECT_EQ(filesUnderPatient().size(), 3u);  // the photo, its thumbnail and its preview
    // The refused uploads must not have touched the stored photo.
    EXPECT_EQ(readFile(medias() / stored), photoBytes());
    // The extension is compared with its case: ".jpg" is no conflict with the stored ".JPG".
    EXPECT_EQ(uploadParts({filePart(photoBytes(), "IMG_0042.jpg")}).status, 200);
}

TEST_F(MediaRoutesTest, AnswersMissingUsersPatientsAndBadIdsByTheErrorRule) {
    // An id in the usual form that belongs to no patient, so the lookup fails and not the parsing
    // of the path.
    const std::string missingPatient = "0b9d6c8e-0000-4000-8000-000000000000";
    const auto upload = [&](const std::string& user, const std::string& patientId) {
        return call("POST", "/api/users/" + user + "/patients/" + patientId + "/medias",
                    multipartBody({filePart(photoBytes())}), multipartHeaders());
    };
    // The response is held by value: the requests run while the table is being built, and the loop
    // below only compares.
    struct Case {
        const char* name;
        HttpTestResponse response;
        int status;
        Json body;
    };
    // The same mistake is answered differently by route. A malformed user id gives 400 on an
    // upload but 500 on the list, and an unknown user or patient gives 404 on upload, list, edit
    // and delete but 500 on the thumbnail, preview and raw getters. An unknown photo is a 404 with
    // the code PATIENT_NOT_FOUND; the edit route names it decoded ("IMG X_1.jpg"), the getters as
    // the path carried it ("IMG%20X.jpg"). An encoded slash is decoded within the user id, so
    // "..%2Fx" is looked up as "../x".
    const std::vector<Case> cases = {
        {"upload, unknown user", upload("u%202", patient.id), 404,
         errorBody("USER_NOT_FOUND", "User folder not found: u 2")},
        {"upload, unknown patient", upload("u%201", missingPatient), 404,
         errorBody("PATIENT_NOT_FOUND", "Patient with id '" + missingPatient + "' not found")},
        {"upload, malformed user id", upload("u%ZZ", patient.id), 400,
         errorBody("INVALID_REQUEST", "Illegal percent encoding in URI")},
        {"upload, user id leaving the source folder", upload("..%2Fx", patient.id), 404,
         errorBody("USER_NOT_FOUND", "User folder not found: ../x")},
        {"list, unknown user", call("GET", "/api/users/u2/patients/" + patient.id + "/medias"), 404,
         errorBody("USER_NOT_FOUND", "User folder not found: u2")},
        {"list, unknown patient", call("GET", "/api/users/u%201/patients/" + missingPatient + "/medias"), 404,
         errorBody("PATIENT_NOT_FOUND", "Patient with id '" + missingPatient + "' not found")},
        {"list, malformed user id", call("GET", "/api/users/u%ZZ/patients/" + patient.id + "/medias"), 500,
         errorBody("INTERNAL_ERROR", "Failed to retrieve media")},
        {"edit, unknown photo",
         call("PUT", mediasPath() + "/IMG%20X_1.jpg/edited", multipartBody({filePart("x")}),
              multipartHeaders()),
         404, errorBody("PATIENT_NOT_FOUND", "Media file not found: IMG X_1.jpg")},
        {"edit, unknown user",
         call("PUT", "/api/users/u9/patients/" + patient.id + "/medias/a.jpg/edited",
              multipartBody({filePart("x")}), multipartHeaders()),
         404, errorBody("USER_NOT_FOUND", "User folder not found: u9")},
        {"delete, unknown patient",
         call("DELETE", "/api/users/u%201/patients/" + missingPatient + "/medias/a.jpg"), 404,
         errorBody("PATIENT_NOT_FOUND", "Patient with id '" + missingPatient + "' not found")},
        {"thumbnail, unknown user",
         call("GET", "/api/users/u2/patients/" + patient.id + "/medias/a.jpg/thumbnail"), 500,
         errorBody("INTERNAL_ERROR", "Failed to retrieve thumbnail")},
        {"preview, unknown patient",
         call("GET", "/api/users/u%201/patients/" + missingPatient + "/medias/a.jpg/preview"), 500,
         errorBody("INTERNAL_ERROR", "Failed to retrieve preview")},
        {"raw, unknown user", call("GET", "/api/users/u2/patients/" + patient.id + "/medias/a.jpg/raw"), 500,
         errorBody("INTERNAL_ERROR", "Failed to retrieve raw media")},
        {"thumbnail, unknown photo", call("GET", mediasPath() + "/IMG%20X.jpg/thumbnail"), 404,
         errorBody("PATIENT_NOT_FOUND", "Thumbnail not found for media 'IMG%20X.jpg'")},
        {"preview, unknown photo", call("GET", mediasPath() + "/IMG%20X.jpg/preview"), 404,
         errorBody("PATIENT_NOT_FOUND", "Preview not found for media 'IMG%20X.jpg'")},
        {"raw, unknown photo", call("GET", mediasPath() + "/IMG%20X.jpg/raw"), 404,
         errorBody("PATIENT_NOT_FOUND", "Raw media not found for media 'IMG%20X.jpg'")},
        {"raw, id leaving the folder", call("GET", mediasPath() + "/..%2F_patient_info.json/raw"), 404,
         errorBody("PATIENT_NOT_FOUND", "Raw media not found for media '..%2F_patient_info.json'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.response.status, c.status);
        EXPECT_EQ(Json::parse(c.response.body), c.body);
        EXPECT_EQ(c.response.header("Content-Type"), "application/json");
    }
    // None of the failed uploads and edits may have created the medias folder.
    EXPECT_FALSE(std::filesystem::exists(medias()));
    // The three file getters log a short label, while the other routes log their path template
    // with the placeholders unfilled, so the real ids are not part of that line.
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Error in GET thumbnail"));
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Error in GET preview"));
    EXPECT_TRUE(log.contains("[DEBUG] ApiServerService: Error in GET raw"));
    EXPECT_TRUE(
        log.contains("[DEBUG] ApiServerService: Error in PUT "
                     "/api/users/{userId}/patients/{patientId}/medias/{mediaId}/edited"));
    EXPECT_TRUE(
        log.contains("[DEBUG] ApiServerService: Error in DELETE "
                     "/api/users/{userId}/patients/{patientId}/medias/{mediaId}"));
    EXPECT_TRUE(log.contains(
        "[DEBUG] ApiServerService: Error in GET /api/users/{userId}/patients/{patientId}/medias"));
}

TEST_F(MediaRoutesTest, AnEditedUploadReplacesThePreviousEditAndKeepsThePhoto) {
    const std::string original = photoBytes();
    const auto uploaded = uploadParts({filePart(original, "IMG A.jpg")});
    ASSERT_EQ(uploaded.status, 200);
    const Json photo = Json::parse(uploaded.body);
    const std::string id = photo["id"];
    // "IMG A" is 5 characters long, so substr(5) keeps the part from the underscore on; the blank
    // has to travel as %20 in the path.
    const std::string encodedId = "IMG%20A" + id.substr(5);

    // The two edits are 10 and 15 bytes long, so a size or thumbnail left over from the first
    // round would show in the second.
    for (const std::string edit : {"first edit", "the second edit"}) {
        SCOPED_TRACE(edit);
        // The part's type and name do not matter for an edit.
        const auto edited =
            call("PUT", mediasPath() + "/" + encodedId + "/edited",
                 multipartBody({filePart(edit, "whatever.png", "image/png")}), multipartHeaders());
        ASSERT_EQ(edited.status, 200) << edited.body;
        // The reply keeps the photo's id, type and date; only the size is that of the edit.
        EXPECT_EQ(Json::parse(edited.body), (Json{{"id", id},
                                                  {"mimeType", "image/jpeg"},
                                                  {"size", edit.size()},
                                                  {"mediaDate", photo["mediaDate"]}}));
        // The thumbnail follows the latest edit, while raw goes on serving the original bytes.
        EXPECT_EQ(call("GET", mediasPath() + "/" + encodedId + "/thumbnail").body, "thumbnail of " + edit);
        EXPECT_TRUE(call("GET", mediasPath() + "/" + encodedId + "/raw").body == original);
    }
    // A body that is not multipart is refused before it can replace the edit, which the next line
    // confirms on disk.
    EXPECT_EQ(call("PUT", mediasPath() + "/" + encodedId + "/edited", "raw bytes").status, 400);
    EXPECT_EQ(readFile(patientFolder() / "edited" / id), "the second edit");
}

TEST_F(MediaRoutesTest, DeletingAnswers204AndKeepsOnlyTheEditedVersion) {
    const auto uploaded = uploadParts({filePart(photoBytes(), "a.jpg")});
    const std::string id = Json::parse(uploaded.body)["id"];
    // The edit has to exist first, or the file list after the deletion would prove nothing.
    ASSERT_EQ(call("PUT", mediasPath() + "/" + id + "/edited", multipartBody({filePart("edit")}),
                   multipartHeaders())
                  .status,
              200);
    const auto deleted = call("DELETE", mediasPath() + "/" + id);
    EXPECT_EQ(deleted.status, 204);
    EXPECT_TRUE(deleted.body.empty());
    // The photo, its thumbnail and its preview are gone; the edited file stays under the same id
    // in its own folder.
    EXPECT_EQ(filesUnderPatient(), std::vector<std::string>{"edited/" + id});
    // The edit that is left does not bring the photo back: it has no thumbnail and is not listed.
    EXPECT_EQ(call("GET", mediasPath() + "/" + id + "/thumbnail").status, 404);
    EXPECT_EQ(Json::parse(call("GET", mediasPath()).body), (Json{{"media", Json::array()}}));
    // Deleting again gives the same answer, so a client can repeat a deletion whose reply it lost.
    EXPECT_EQ(call("DELETE", mediasPath() + "/" + id).status, 204);
}

TEST_F(MediaRoutesTest, AnUploadFromAPageOfAnotherSiteIsRefusedWithoutBeingWritten) {
    auto headers = multipartHeaders();
    // The Origin header names another site than the server's own address; the multipart body
    // itself is well formed.
    headers.emplace_back("Origin", "http://evil.example");
    const auto refused = call("POST", mediasPath(), multipartBody({filePart(photoBytes(), "evil.jpg")}), headers);
    EXPECT_EQ(refused.status, 403);
    // Walks the whole source folder and not just the patient's, because upload data is staged
    // outside the patient folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source())) {
        EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() != "_patient_info.json") << entry.path();
    }
}

TEST_F(MediaRoutesTest, AClientGoneMidUploadLeavesNothingBehind) {
    const std::string body = multipartBody({filePart(photoBytes(2'000'000), "gone.jpg")});
    {
        HttpTestClient client(port());
        // Content-Length promises the whole body but only half of it follows, so the server is
        // still waiting for data when the connection closes.
        client.sendRaw("POST " + mediasPath() +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                       std::string(formBoundary) + "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body.substr(0, body.size() / 2));
    }  // the connection closes with half the body sent
    // The server has dropped the request; it still serves, and nothing of the photo was kept.
    const auto after = uploadParts({filePart(photoBytes(), "after.jpg")});
    ASSERT_EQ(after.status, 200);
    for (const auto& name : filesUnderPatient()) {
        EXPECT_THAT(name, ::testing::Not(::testing::HasSubstr("gone"))) << name;
    }
    // These are the photo, thumbnail and preview of after.jpg.
    EXPECT_EQ(filesUnderPatient().size(), 3u);
    // The half-received body was being written to a staged file beside the patient folders: it goes too.
    EXPECT_TRUE(eventually([&] {
        // The server notices the closed connection in its own time, so the folder is searched
        // again until no staged file is left or the wait runs out.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source())) {
            if (entry.path().filename().string().ends_with(".tmp")) {
                return false;
            }
        }
        return true;
    }));
}

}  // namespace
}  // namespace quorvel::test
