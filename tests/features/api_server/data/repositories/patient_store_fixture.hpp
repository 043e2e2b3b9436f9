#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/platform/in_memory_preferences.hpp"
#include "src/core/time/date_time.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/settings/data/repositories/source_folder_repository_impl.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {

// A source folder in a temporary directory, set through real preferences, and a recording log.
class PatientStoreFixture {
  public:
    PatientStoreFixture() { sourceFolders.setSourceFolderPath(utf8Of(source())); }

    [[nodiscard]] std::filesystem::path source() const { return temp / "source"; }
    [[nodiscard]] std::filesystem::path userFolder(const std::string& userId) const {
        return source() / pathFromUtf8("user_" + userId);
    }

    // A patient folder under the user's folder; with an info file when info is not empty.
    std::filesystem::path makePatientFolder(const std::string& userId, const std::string& folderName,
                                            const std::string& info = R"({"firstName":"A","lastName":"B"})") {
        const auto folder = userFolder(userId) / pathFromUtf8(folderName);
        std::filesystem::create_directories(folder);
        if (!info.empty()) {
            writeFile(folder / "_patient_info.json", info);
        }
        return folder;
    }

    // Sets a file's or folder's modification time to the given local date-time.
    static void setModified(const std::filesystem::path& path, const DateTime& date) {
        const std::chrono::system_clock::time_point time{
            std::chrono::microseconds(date.microsecondsSinceEpoch())};
        std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(time));
    }

    // Every entry under the folder, recursively, as UTF-8 paths relative to it with "/" between names
    // (sorted).
    static std::vector<std::string> tree(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::u8string name = std::filesystem::relative(entry.path(), folder).generic_u8string();
            names.emplace_back(name.begin(), name.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp;
    InMemoryPreferences preferences;
    SourceFolderRepositoryImpl sourceFolders{preferences};
    FakeLogRepository log;
};

inline DateTime localDate(int year, int month, int day, int hour = 12) {
    return DateTime::local({.year = year, .month = month, .day = day, .hour = hour});
}

}  // namespace quorvel::test
