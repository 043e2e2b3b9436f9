#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The form of a Windows path that every wide file function takes at any length (past the usual 260
// characters): "C:\a\b" becomes "\\?\C:\a\b" and "\\server\share\x" becomes "\\?\UNC\server\share\x".
// In that form the system takes each name as it is, so the conversion does what it would otherwise do:
// forward slashes become backslashes, repeated separators and "." names go, and ".." takes the name
// before it away (never the drive or the share). A path already in that form ("\\?\...") or naming a
// device ("\\.\...") is left as it is, and so is any other path (relative ones, "\a" without a drive,
// "C:a"): the long form needs an absolute one, which the caller makes first.
//
// Written over wide text (UTF-16 on Windows) without any call to the system, so it runs anywhere.
[[nodiscard]] std::wstring longPathForm(std::wstring_view path);

}  // namespace quorvel
