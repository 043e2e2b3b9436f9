#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/data/repositories/patient_repository_impl.hpp"
#include "src/features/image_processing/application/image_resizing_service.hpp"
#include "src/features/image_processing/data/repositories/image_processing_repository_impl.hpp"
#include "src/features/image_processing/data/repositories/in_process_image_resizer.hpp"
#include "tests/features/api_server/data/repositories/media_store_fixture.hpp"

namespace quorvel::test {

// The patient and media stores over a temporary source folder, with the real making of thumbnails and
// previews: FirstResizer (a resizer made by the test, to hold the image step, say) is tried first, the
// in-process resizer after it. One user "u1" with one patient, Jean Dupont.
template <typename FirstResizer>
class StoreWithImaging {
  protected:
    StoreWithImaging() {
        std::filesystem::create_directories(source / "user_u1");
        patientId = patients.createPatient("u1", "Jean", "Dupont").id;
    }

    // Uploads a sample photo (640 x 480) under the client's file name fileName.
    MediaEntity uploadSample(const std::string& fileName) {
        StagedFile file = media.stageUpload("u1");
        file.append(readFile(testDataDir() / "exif" / "mei_Samsung_GT-I9000.jpg"));
        return media.uploadMedia("u1", patientId, UploadedFile(std::move(file)), "image/jpeg", fileName);
    }

    // The names in the user's folder, sorted.
    [[nodiscard]] std::vector<std::string> userFolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(source / "user_u1")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    [[nodiscard]] std::filesystem::path patientFolder() const {
        return source / "user_u1" / ("Jean Dupont patient_" + patientId);
    }

    TempDir source;
    FakeSourceFolderRepository sourceFolder{source.path().string()};
    FakeLogRepository log;
    FakeClock clock{localTime(2026, 12, 15, 10, 30, 0)};
    PatientLocks locks;
    FirstResizer first;
    std::unique_ptr<IImageResizerRepository> inProcess = makeInProcessImageResizer();
    ImageResizingService resizing{first, *inProcess};
    ImageProcessingRepositoryImpl imaging{log, resizing};
    MediaRepositoryImpl media{sourceFolder, imaging, log, clock, locks};
    PatientRepositoryImpl patients{sourceFolder, log, locks};
    std::string patientId;
};

}  // namespace quorvel::test
