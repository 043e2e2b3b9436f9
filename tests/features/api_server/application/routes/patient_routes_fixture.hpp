#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "src/core/platform/ihost_info.hpp"
#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/api_server/data/repositories/user_stats_repository_impl.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/api_server_fixture.hpp"
#include "tests/support/http_test_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {

class FakeHostInfo final : public IHostInfo {
  public:
    [[nodiscard]] std::string operatingSystemName() const override { return "linux"; }
    [[nodiscard]] std::string operatingSystemVersion() const override { return "Linux 6.1.0 #1 SMP"; }
    [[nodiscard]] std::string localHostName() const override { return "cabinet"; }
    [[nodiscard]] std::optional<std::string> fullyQualifiedHostName() const override {
        if (failing) {
            throw std::runtime_error("no resolver");
        }
        return fullyQualifiedName;
    }

    std::optional<std::string> fullyQualifiedName{"cabinet.dupont.lan"};
    bool failing{false};
};

// A real server on an ephemeral port over the real patient and statistics stores, whose source folder is a
// temporary folder set through in-memory preferences. The stores log into their own recording log, so
// `log` holds the server's lines only.
class PatientRoutesTest : public ApiServerFixture {
  protected:
    void SetUp() override {
        sourceFolders.setSourceFolderPath(source().string());
        std::filesystem::create_directories(source());
        server = std::make_unique<ApiServerService>(log, patients, unusedMedia, stats, versionService,
                                                    workPool, 0, "127.0.0.1", hostInfo);
        server->start();
        log.clear();  // "Server started ..."
    }

    [[nodiscard]] std::filesystem::path source() const { return temp / "source"; }
    [[nodiscard]] std::filesystem::path userFolder(const std::string& userId) const {
        return source() / ("user_" + userId);
    }

    // Creates a patient through the store (no event) and gives it.
    PatientEntity createPatient(const std::string& userId, const std::string& firstName,
                                const std::string& lastName) {
        patients.initUser(userId);
        return patients.createPatient(userId, firstName, lastName);
    }

    TempDir temp;
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl sourceFolders{preferences};
    FakeLogRepository storeLog;
    PatientLocks patientLocks;
    PatientRepositoryImpl patients{sourceFolders, storeLog, patientLocks};
    UserStatsRepositoryImpl stats{sourceFolders, storeLog};
    std::shared_ptr<FakeHostInfo> hostInfo = std::make_shared<FakeHostInfo>();
};

}  // namespace quorvel::test
