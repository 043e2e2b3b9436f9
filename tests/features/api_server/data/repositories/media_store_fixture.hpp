#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/api_server/data/repositories/media_repository_impl.hpp"
#include "src/features/api_server/domain/exceptions/media_already_exists_exception.hpp"
#include "tests/imaging_basics/tiff_block_builder.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_image_processing_repository.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/fake_source_folder_repository.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;

inline DateTime localTime(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0,
                          int us = 0) {
    return DateTime::local({y, mo, d, h, mi, s, ms, us});
}

// The message of the error of kind E that work raises ("<no error>" when it raises none).
template <typename E>
std::string errorMessage(const std::function<void()>& work) {
    try {
        work();
    } catch (const E& error) {
        if constexpr (requires { error.message(); }) {
            return error.message();
        } else {
            return error.what();
        }
    }
    return "<no error>";
}

// The whole content of a file a getter handed over, or none.
inline std::optional<std::string> contentOf(const std::optional<OpenFile>& file) {
    return file ? std::optional<std::string>(file->readAll()) : std::nullopt;
}

// A small real JPEG without EXIF (320x240, JFIF only).
inline std::string plainJpeg() {
    return readFile(testDataDir() / "exif" / "mei_Casio_QV-7000SX.jpg");
}

// plainJpeg() with these EXIF tags as ASCII texts, in an EXIF block right after its start marker. Keys
// are named as exiv2 names them: "Exif.Photo.DateTimeOriginal" (the Exif directory), "Exif.Image.DateTime"
// (IFD0), "Exif.Photo.0x0132" (DateTime placed in the Exif directory), "Exif.Image.0x9004"
// (DateTimeDigitized placed in IFD0).
inline std::string jpegWithExif(const std::map<std::string, std::string>& tags) {
    const std::map<std::string, std::uint16_t, std::less<>> tagNumbers = {
        {"Make", 0x010F}, {"DateTime", 0x0132}, {"DateTimeOriginal", 0x9003}, {"DateTimeDigitized", 0x9004}};
    imaging_basics::test::TiffLayout layout;
    for (const auto& [key, text] : tags) {
        const std::string_view name = std::string_view(key).substr(key.rfind('.') + 1);
        const auto known = tagNumbers.find(name);
        const auto tag = known != tagNumbers.end()
                             ? known->second
                             : static_cast<std::uint16_t>(std::stoul(std::string(name), nullptr, 16));
        (key.starts_with("Exif.Photo.") ? layout.exif : layout.image)
            .push_back(imaging_basics::test::asciiField(tag, text));
    }
    for (auto* directory : {&layout.image, &layout.exif}) {  // entries in tag order, as readers expect
        std::sort(directory->begin(), directory->end(),
                  [](const auto& a, const auto& b) { return a.tag < b.tag; });
    }
    std::string jpeg = plainJpeg();
    jpeg.insert(2, imaging_basics::test::exifApp1(imaging_basics::test::tiffBlock(layout)));
    return jpeg;
}

// The EXIF text "YYYY:MM:DD HH:MM:SS" of a date's local calendar fields.
inline std::string exifText(const DateTime& date) {
    const auto f = date.toLocal().fields();
    char text[32];
    std::snprintf(text, sizeof text, "%04lld:%02d:%02d %02d:%02d:%02d", static_cast<long long>(f.year),
                  f.month, f.day, f.hour, f.minute, f.second);
    return text;
}

// A user "u1" with one patient folder and the store over it, with fakes for images, log and clock.
class MediaStoreTest : public ::testing::Test {
  protected:
    static constexpr const char* user = "u1";
    static constexpr const char* patientId = "6f1c2f4e-8a4b-4d3e-9c1a-0d2b3c4d5e6f";

    MediaStoreTest() {
        fs::create_directories(patient);
        writeFile(patient / "_patient_info.json", R"({"firstName":"Jean","lastName":"Dupont"})");
    }

    [[nodiscard]] fs::path medias() const { return patient / "medias"; }

    // Every file name under the patient folder, "medias/a.jpg" and so on, sorted.
    [[nodiscard]] std::vector<std::string> filesUnderPatient() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(patient)) {
            if (entry.is_regular_file() && entry.path().filename() != "_patient_info.json") {
                const std::u8string name = fs::relative(entry.path(), patient).generic_u8string();
                names.emplace_back(name.begin(), name.end());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    MediaEntity upload(std::string_view bytes, const std::string& fileName,
                       const std::string& mimeType = "image/jpeg") {
        return store.uploadMedia(user, patientId, staged(bytes), mimeType, fileName);
    }

    // The bytes as the server hands an upload to the store: staged in the user's folder while they
    // arrive, or the failure that kept them from being staged.
    UploadedFile staged(std::string_view bytes, const std::string& userId = user) {
        return stage(store, bytes, userId);
    }
    static UploadedFile stage(IMediaRepository& media, std::string_view bytes, const std::string& userId) {
        try {
            StagedFile file = media.stageUpload(userId);
            file.append(bytes);
            return UploadedFile(std::move(file));
        } catch (...) {
            return UploadedFile(std::current_exception());
        }
    }

    TempDir source;
    fs::path patient = source / "user_u1" / (std::string("Jean Dupont patient_") + patientId);
    FakeSourceFolderRepository sourceFolder{utf8Of(source.path())};
    FakeImageProcessingRepository imaging;
    FakeLogRepository log;
    // A whole second, so that EXIF dates (whole seconds) can land exactly on the upper bound.
    FakeClock clock{localTime(2026, 12, 15, 10, 30, 0)};
    PatientLocks patientLocks;
    MediaRepositoryImpl store{sourceFolder, imaging, log, clock, patientLocks};
};

}  // namespace quorvel::test
