#include "src/core/photo_library/temporary_names.hpp"

namespace quorvel {

std::string TemporaryNames::make(std::string_view hint, std::string_view random, std::size_t reservedBytes) {
    const std::u8string name = imaging_basics::temporaryFileName(hint, random, reservedBytes).u8string();
    return {name.begin(), name.end()};
}

bool TemporaryNames::isTemporary(std::string_view fileName) {
    constexpr std::string_view suffix = ".tmp";
    return fileName.size() > 1 + suffix.size() && fileName.starts_with('.') && fileName.ends_with(suffix);
}

}  // namespace quorvel
