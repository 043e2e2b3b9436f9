#include "imaging_basics/files/temporary_name.hpp"

#include <string>

namespace imaging_basics {

namespace {

using NativeString = std::filesystem::path::string_type;
using NativeUnit = NativeString::value_type;

// Whether a unit continues a character begun before it: a UTF-8 continuation byte, or the low half of a
// UTF-16 surrogate pair.
bool continuesACharacter(NativeUnit unit) {
    if constexpr (sizeof(NativeUnit) == 1) {
        return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
    } else {
        return (static_cast<unsigned>(unit) & 0xFC00) == 0xDC00;
    }
}

// name cut to at most `units` units, on a character boundary.
NativeString shortened(const NativeString& name, std::size_t units) {
    if (name.size() <= units) {
        return name;
    }
    std::size_t end = units;
    while (end > 0 && continuesACharacter(name[end])) {
        --end;
    }
    return name.substr(0, end);
}

NativeString nativeAscii(std::string_view text) {
    return NativeString(text.begin(), text.end());
}

}  // namespace

std::filesystem::path temporaryFileName(const std::filesystem::path& name, std::string_view tag,
                                        std::size_t reservedUnits) {
    const std::size_t extra = 1 + 1 + tag.size() + 4 + reservedUnits;
    const std::size_t nameUnits = extra < maxFileNameUnits ? maxFileNameUnits - extra : 0;
    NativeString temporary = nativeAscii(".");
    temporary += shortened(name.native(), nameUnits);
    temporary += nativeAscii(".");
    temporary += nativeAscii(tag);
    temporary += nativeAscii(".tmp");
    return std::filesystem::path(std::move(temporary));
}

std::filesystem::path temporaryFileName(std::string_view utf8Name, std::string_view tag,
                                        std::size_t reservedUnits) {
    return temporaryFileName(std::filesystem::path(std::u8string(utf8Name.begin(), utf8Name.end())), tag,
                             reservedUnits);
}

}  // namespace imaging_basics
