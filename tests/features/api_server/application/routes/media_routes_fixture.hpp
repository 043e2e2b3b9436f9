#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_image_processing_repository.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/multipart_body.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {

// A real server on an ephemeral port over the real patient and media stores (thumbnails and previews by a
// fake that writes "thumbnail of " + the bytes), whose source folder is a temporary folder. User "u 1" has
// one patient, Jean Dupont. The stores log into storeLog, so `log` holds the server's lines only.
class MediaRoutesTest : public ApiServerFixture {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(source());
        sourceFolders.setSourceFolderPath(source().string());
        patients.initUser("u 1");
        patient = patients.createPatient("u 1", "Jean", "Dupont");
        server = std::make_unique<ApiServerService>(log, patients, media, unusedStats, versionService,
                                                    workPool, 0, "127.0.0.1");
        server->start();
    }

    [[nodiscard]] std::filesystem::path source() const { return temp / "source"; }
    [[nodiscard]] std::filesystem::path patientFolder() const {
        return source() / "user_u 1" / ("Jean Dupont patient_" + patient.id);
    }
    [[nodiscard]] std::filesystem::path medias() const { return patientFolder() / "medias"; }
    [[nodiscard]] std::string mediasPath(const std::string& user = "u%201") const {
        return "/api/users/" + user + "/patients/" + patient.id + "/medias";
    }

    HttpTestResponse uploadParts(const std::vector<FormPart>& parts, const std::string& query = "") {
        return call("POST", mediasPath() + query, multipartBody(parts), multipartHeaders());
    }

    // Every file under the patient folder but _patient_info.json, as "medias/a.jpg" and so on, sorted.
    [[nodiscard]] std::vector<std::string> filesUnderPatient() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(patientFolder())) {
            if (entry.is_regular_file() && entry.path().filename() != "_patient_info.json") {
                const std::u8string name = std::filesystem::relative(entry.path(), patientFolder()).generic_u8string();
                names.emplace_back(name.begin(), name.end());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp;
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl sourceFolders{preferences};
    FakeLogRepository storeLog;
    FakeImageProcessingRepository imaging;
    FakeClock clock{DateTime::local({2026, 12, 15, 10, 30, 0, 250})};
    PatientLocks patientLocks;
    PatientRepositoryImpl patients{sourceFolders, storeLog, patientLocks};
    MediaRepositoryImpl media{sourceFolders, imaging, storeLog, clock, patientLocks};
    PatientEntity patient;
};

}  // namespace quorvel::test
