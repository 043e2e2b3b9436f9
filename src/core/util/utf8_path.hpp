#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

// Every text of the program (patient and folder names, photo names, settings, log texts) is UTF-8 in a
// std::string, and so are the paths it holds as text. std::filesystem::path takes and gives `char` text in
// the system's narrow encoding: bytes as they are on Linux, but the C runtime's code page on Windows, where
// "été" would name the folder "Ã©tÃ©". Only its char8_t forms are UTF-8 everywhere, so every conversion
// between text and a path goes through these two.
//
// The bytes are copied once into (or out of) char8_t text: reading a char buffer through char8_t would
// break the aliasing rules, and paths are short.
//
// On Linux both are byte copies. On Windows, text that is not UTF-8 has no file name and throws
// std::filesystem::filesystem_error, and so does a name that is not valid UTF-16 (an unpaired surrogate)
// given to utf8Of; names are made UTF-8 where they come in (PortableNames, FileNameUtils).

// The path that the UTF-8 text names.
[[nodiscard]] inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8 text.
[[nodiscard]] inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace quorvel
