#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

// The names in folder, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvel::test
