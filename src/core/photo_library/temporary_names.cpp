/*
 * Builds and recognizes the names of files still being written; the naming rule comes from
 * imaging_basics.
 */
#include "src/core/photo_library/temporary_names.hpp"

#include "src/core/util/utf8_path.hpp"

namespace quorvel {

std::string TemporaryNames::make(std::string_view hint, std::string_view random, std::size_t reservedBytes) {
    return utf8Of(imaging_basics::temporaryFileName(hint, random, reservedBytes));
}

bool TemporaryNames::isTemporary(std::string_view fileName) {
    constexpr std::string_view suffix = ".tmp";
    // The length test needs six characters, so "..tmp" fails and ".a.tmp" passes.
    return fileName.size() > 1 + suffix.size() && fileName.starts_with('.') && fileName.ends_with(suffix);
}

}  // namespace quorvel
