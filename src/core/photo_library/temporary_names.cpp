#include "src/core/photo_library/temporary_names.hpp"

#include "src/core/util/text.hpp"

namespace quorvel {

namespace {

constexpr std::string_view suffix = ".tmp";

}  // namespace

std::string TemporaryNames::make(std::string_view hint, std::string_view random, std::size_t reservedBytes) {
    const std::size_t overhead = 1 + 1 + random.size() + suffix.size() + reservedBytes;
    const std::size_t hintBytes = overhead < maxNameBytes ? maxNameBytes - overhead : 0;
    std::string name = ".";
    name += cutUtf8(hint, hintBytes);
    name += '.';
    name += random;
    name += suffix;
    return name;
}

bool TemporaryNames::isTemporary(std::string_view fileName) {
    return fileName.size() > 1 + suffix.size() && fileName.starts_with('.') && fileName.ends_with(suffix);
}

}  // namespace quorvel
