/*
 * Lists the names of a folder's direct entries, without going into subfolders, for comparison with
 * an expected list.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/util/utf8_path.hpp"

namespace quorvel::test {

// The names in folder as UTF-8, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(utf8Of(entry.path().filename()));
    }
    // directory_iterator promises no order, so unsorted names could differ between runs.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvel::test
