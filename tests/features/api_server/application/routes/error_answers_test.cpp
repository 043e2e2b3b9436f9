/*
 * Checks how a thrown failure becomes an error answer, first with the rules alone and then through
 * the server. The first test hands captured exceptions to ErrorAnswers and compares the status and
 * JSON body. The second places a media store that fails on demand behind the server, so that such
 * exceptions pass through the upload and edit routes, and also reads the log. The text of our own
 * argument errors reaches the device, while that of a library is replaced by the route's.
 */
#include "src/features/api_server/application/routes/error_answers.hpp"

#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/util/json.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/multipart_body.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

// The failure that work throws, as it comes.
std::exception_ptr failureOf(const std::function<void()>& work) {
    // Capturing what was really thrown keeps its exact type, which is what the rules decide by.
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the work did not fail";
    return {};
}

// What a library throws at a bad argument: std::stoi's invalid_argument, whose text ("stoi") means nothing
// to a device.
std::exception_ptr libraryArgumentError() {
    return failureOf([] { [[maybe_unused]] const int number = std::stoi("not a number"); });
}

// nlohmann's parse error, whose text names the parser's position.
std::exception_ptr libraryParseError() {
    // The object is opened and never closed, so the parser fails at the end of the text.
    return failureOf([] { [[maybe_unused]] const Json parsed = Json::parse("{"); });
}

// The member "details" is expected in the body even with nothing to tell, as a JSON null.
Json errorJson(const std::string& code, const std::string& message) {
    return Json{{"error", Json{{"code", code}, {"message", message}, {"details", nullptr}}}};
}

TEST(ErrorAnswers, SharedRulesAnswerByTheFailuresTypeAndNeverWithALibrarysText) {
    const ErrorAnswers badRequest = ErrorAnswers().onBadRequest("Fallback text");
    const ErrorAnswers missingUser = ErrorAnswers().onMissingUser();
    const ErrorAnswers missingUserOrPatient = ErrorAnswers().onMissingUserOrPatient();
    // The patient's id is still percent-encoded here, while the failures below say "p 1". The
    // answer shows 'p%201', so it takes the id from this context and not from the failure's text.
    const RouteContext context{"u 1", "p%201"};
    struct Case {
        const char* name;
        // A reference to one of the sets above, which must outlive the table.
        const ErrorAnswers& answers;
        std::exception_ptr failure;
        int status;  // 0: no rule takes it
        Json body;
    };
    // The two missing-user cases differ on purpose: with patients, the failure's text has no id
    // and the answer still ends in "u 1", which comes from the context. Our own argument error
    // keeps its message, unless that is empty and the fallback text takes its place.
    const std::vector<Case> cases = {
        {"our argument error", badRequest,
         std::make_exception_ptr(InvalidArgumentError("Unsupported mime type")), 400,
         errorJson("INVALID_REQUEST", "Unsupported mime type")},
        {"our argument error without a message", badRequest,
         std::make_exception_ptr(InvalidArgumentError("")), 400,
         errorJson("INVALID_REQUEST", "Fallback text")},
        {"a library's argument error", badRequest, libraryArgumentError(), 400,
         errorJson("INVALID_REQUEST", "Fallback text")},
        {"a library's parse error is no bad request", badRequest, libraryParseError(), 0, nullptr},
        {"a missing user", missingUser,
         std::make_exception_ptr(UserNotFoundError("User folder not found: u 1")), 404,
         errorJson("USER_NOT_FOUND", "User folder not found: u 1")},
        {"a missing patient is no missing user", missingUser,
         std::make_exception_ptr(PatientNotFoundError("Patient folder not found: p 1")), 0, nullptr},
        {"a missing user, with patients", missingUserOrPatient,
         std::make_exception_ptr(UserNotFoundError("User folder not found")), 404,
         errorJson("USER_NOT_FOUND", "User folder not found: u 1")},
        {"a missing patient", missingUserOrPatient,
         std::make_exception_ptr(PatientNotFoundError("Patient folder not found: p 1")), 404,
         errorJson("PATIENT_NOT_FOUND", "Patient with id 'p%201' not found")},
        {"a missing photo is neither", missingUserOrPatient,
         std::make_exception_ptr(MediaNotFoundError("Media file not found: a.jpg")), 0, nullptr},
        {"an argument error is neither", missingUserOrPatient,
         std::make_exception_ptr(InvalidArgumentError("x")), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = c.answers.answer(c.failure, context);
        // An empty answer leaves the failure to the caller. The null body in such a case only
        // fills the field and is not compared.
        if (c.status == 0) {
            EXPECT_FALSE(answer.has_value());
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(Json::parse(answer->body), c.body);
    }
}

// A media store whose uploads fail with the given failure, after the body was staged as the real store
// stages it. The failure is set by the test's thread and thrown on the server's.
class FailingUploadsRepository final : public UnusedMediaRepository {
  public:
    // Staging succeeds, so that the request gets as far as the upload itself. The staged file lies
    // in this store's own temporary directory.
    StagedFile stageUpload(const std::string&) override { return StagedFile(_staging.path(), "upload"); }
    MediaEntity uploadMedia(const std::string&, const std::string&, UploadedFile, const std::string&,
                            const std::string&) override {
        _throwFailure();
    }
    MediaEntity uploadEditedMedia(const std::string&, const std::string&, const std::string&,
                                  UploadedFile) override {
        _throwFailure();
    }

    // The failure stays set until the next call, so every upload or edit in between fails with it.
    void failWith(std::exception_ptr failure) {
        std::lock_guard lock(_mutex);
        _failure = std::move(failure);
    }

  private:
    // Since this never returns, the two overrides above need no MediaEntity to give back.
    [[noreturn]] void _throwFailure() {
        std::exception_ptr failure;
        {
            // The pointer is copied under the lock and thrown after the lock is released, so the
            // mutex is not held while the exception is on its way.
            std::lock_guard lock(_mutex);
            failure = _failure;
        }
        // Rethrowing a null pointer is undefined behaviour, so failWith() must have been called
        // before a request gets here.
        std::rethrow_exception(failure);
    }

    TempDir _staging;
    std::mutex _mutex;
    std::exception_ptr _failure;
};

class UploadFailuresTest : public ApiServerFixture {
  protected:
    void SetUp() override {
        // Set before makeServer(), so that the server is built with the failing store.
        mediaRepository = &failingMedia;
        makeServer();
    }

    FailingUploadsRepository failingMedia;
};

TEST_F(UploadFailuresTest, ALibrarysTextIsLoggedAndTheDeviceGetsTheRoutesOwnText) {
    const std::string medias = "/api/users/u%201/patients/p1/medias";
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::string method;
        std::string target;
        int status;
        Json body;
        std::string loggedText;
    };
    // The same library error gets "Invalid file extension" from the upload route and "Invalid
    // request" from the edit route, as each has its own fallback. A parse error is no bad request
    // and ends as a 500 with the route's general text.
    const std::vector<Case> cases = {
        {"upload, a library's argument error", libraryArgumentError(), "POST", medias, 400,
         errorJson("INVALID_REQUEST", "Invalid file extension"), "stoi"},
        {"edit, a library's argument error", libraryArgumentError(), "PUT", medias + "/a.jpg/edited", 400,
         errorJson("INVALID_REQUEST", "Invalid request"), "stoi"},
        {"upload, a library's parse error", libraryParseError(), "POST", medias, 500,
         errorJson("INTERNAL_ERROR", "Failed to upload media"), "parse error"},
        {"upload, our own argument error",
         std::make_exception_ptr(InvalidArgumentError("Unsupported mime type")), "POST", medias, 400,
         errorJson("INVALID_REQUEST", "Unsupported mime type"), "Unsupported mime type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failingMedia.failWith(c.failure);
        // Emptied for each case, so that the single entry expected below belongs to this request.
        log.clear();
        const HttpTestResponse response =
            call(c.method, c.target, multipartBody({filePart("photo bytes")}), multipartHeaders());
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(Json::parse(response.body), c.body);
        const auto entries = log.entries();
        // This has to stop the test when the count is wrong, because front() on an empty list is
        // undefined.
        ASSERT_EQ(entries.size(), 1U);
        // The log must keep the original text that the device does not get. Only a part of it is
        // searched for, as the full wording belongs to the library.
        EXPECT_NE(entries.front().errorText.find(c.loggedText), std::string::npos)
            << entries.front().errorText;
    }
}

}  // namespace
}  // namespace quorvel::test
