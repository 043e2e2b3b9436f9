/*
 * Splits paths by plain text search without touching the disk; the returned views point into the
 * caller's text and live no longer than it.
 */
#include "src/core/util/file_name_utils.hpp"

#include "src/core/util/percent_decoding.hpp"

namespace quorvel {

std::string_view FileNameUtils::fileName(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view FileNameUtils::extension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return fileName.substr(dot);
}

std::string_view FileNameUtils::stem(std::string_view fileName) {
    return fileName.substr(0, fileName.size() - extension(fileName).size());
}

bool FileNameUtils::isSafePathComponent(std::string_view id) {
    // The explicit length 3 keeps the NUL byte in the search set, as a plain literal would end
    // there.
    return id != "." && id != ".." &&
           id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos && isValidUtf8(id);
}

}  // namespace quorvel
