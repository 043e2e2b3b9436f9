#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"

#include <string>
#include <system_error>
#include <vector>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view logPrefix = "[DEBUG] LeftoverTemporaryFiles: ";

bool isTemporaryName(const std::string& name) {
    return name.size() > 5 && name.starts_with('.') && name.ends_with(".tmp");
}

// The entries of a folder; none when it cannot be read.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        entries.push_back(*iterator);
    }
    return entries;
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.is_directory(ignored) && !entry.is_symlink(ignored);
}

}  // namespace

std::size_t removeLeftoverTemporaryFiles(const fs::path& sourceFolder, fs::file_time_type before,
                                         ILogRepository& log) {
    std::size_t removed = 0;
    const auto sweep = [&](const fs::path& folder) {
        for (const auto& entry : entriesOf(folder)) {
            std::error_code error;
            if (!isTemporaryName(entry.path().filename().string()) || !entry.is_regular_file(error) ||
                entry.last_write_time(error) >= before || error) {
                continue;
            }
            if (fs::remove(entry.path(), error)) {
                ++removed;
                log.logInfo(std::string(logPrefix) + "Removed " + entry.path().string());
            }
        }
    };
    sweep(sourceFolder);
    for (const auto& user : entriesOf(sourceFolder)) {
        if (!isFolder(user) || !user.path().filename().string().starts_with("user_")) {
            continue;
        }
        sweep(user.path());
        for (const auto& patient : entriesOf(user.path())) {
            if (!isFolder(patient)) {
                continue;
            }
            sweep(patient.path());
            for (const char* kind : {"medias", "edited", "thumb", "preview"}) {
                sweep(patient.path() / kind);
            }
        }
    }
    return removed;
}

}  // namespace quorvel
