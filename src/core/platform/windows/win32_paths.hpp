#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "src/core/platform/windows/windows_api.hpp"

namespace quorvel {

// The path as the wide file functions of this folder pass it to the system: made absolute, then in the
// long form, so that paths of any length work. Throws std::filesystem::filesystem_error when the current
// folder cannot be read.
[[nodiscard]] std::wstring systemPath(const std::filesystem::path& path);

// UTF-8 text as the system's wide text. Throws std::invalid_argument when the text is not UTF-8.
[[nodiscard]] std::wstring wideFromUtf8(std::string_view text);

// Wide text of the system as UTF-8 (an unpaired surrogate becomes U+FFFD).
[[nodiscard]] std::string utf8FromWide(std::wstring_view text);

// A system error code (GetLastError()) as an error code the portable code compares with std::errc
// (a missing entry, a name already taken, another volume, a full disk ...); any other in the system's
// category.
[[nodiscard]] std::error_code win32ErrorCode(DWORD error);

// Throws std::filesystem::filesystem_error(what, path) with the error code of error.
[[noreturn]] void throwWin32Error(const char* what, const std::filesystem::path& path,
                                  DWORD error = GetLastError());

}  // namespace quorvel
