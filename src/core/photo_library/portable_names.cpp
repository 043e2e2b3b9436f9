#include "src/core/photo_library/portable_names.hpp"

#include <algorithm>
#include <array>

#include "src/core/util/text.hpp"

namespace quorvel {

namespace {

// The part of a name that Windows compares with the device names: up to the first dot, without the spaces
// that end it.
std::string_view deviceCandidate(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    const std::size_t last = base.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : base.substr(0, last + 1);
}

bool isNumberedDevice(std::string_view lowered) {
    if (!lowered.starts_with("com") && !lowered.starts_with("lpt")) {
        return false;
    }
    const std::string_view number = lowered.substr(3);
    constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};  // ¹ ² ³
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

}  // namespace

std::string PortableNames::replaceRefusedCharacters(std::string_view text) {
    constexpr std::string_view refused = "<>:\"/\\|?*";
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8CharacterLength(text.substr(i));
        if (length == 0) {
            result += '_';  // a byte of no UTF-8 character: no Windows name can hold it
            ++i;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0000 to U+001F, U+007F, and U+0080 to U+009F (C2 80 to C2 9F).
        const bool control =
            byte < 0x20 || byte == 0x7F || (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F);
        if (control || refused.find(text[i]) != std::string_view::npos) {
            result += '_';
        } else {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

bool PortableNames::isDeviceName(std::string_view name) {
    const std::string lowered = toLowerAscii(deviceCandidate(name));
    return lowered == "con" || lowered == "prn" || lowered == "aux" || lowered == "nul" ||
           isNumberedDevice(lowered);
}

std::string PortableNames::avoidDeviceName(std::string_view name) {
    std::string result(name);
    if (isDeviceName(name)) {
        result.insert(deviceCandidate(name).size(), 1, '_');
    }
    return result;
}

std::string_view PortableNames::withoutTrailingDotsAndSpaces(std::string_view name) {
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

}  // namespace quorvel
