/*
 * Prepares what the Win32 calls take and translates what they report: paths in the long form, text
 * between UTF-8 and UTF-16, and error numbers as standard error codes. Both text conversions call
 * the system twice, first to measure and then to fill a string of exactly that size. Errors thrown
 * for a path go through one mapping, so callers can compare them with std::errc.
 */
#include "src/core/platform/windows/win32_paths.hpp"

#include <stdexcept>

#include "src/core/platform/long_path.hpp"

namespace quorvel {

std::wstring systemPath(const std::filesystem::path& path) {
    // A path already in the long form (the store's are, see storagePath) is taken as it is: the standard
    // library sees "\\?\C:\..." as a path without a drive, which absolute() would resolve once more, and
    // fail to past 260 characters.
    const std::wstring& native = path.native();
    if (native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\")) {
        return native;
    }
    return longPathForm(std::filesystem::absolute(path).native());
}

std::wstring wideFromUtf8(std::string_view text) {
    // The system takes a length of zero for an error, which would be reported below as text that
    // is not UTF-8.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The explicit size means that no terminator is expected or counted: the two bytes C3 A9 give
    // a length of 1. The flag makes malformed bytes fail here; without it they would be replaced
    // silently.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        throw std::invalid_argument("Not a UTF-8 text: \"" + std::string(text) + "\"");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // With no flags set, an unpaired surrogate is replaced instead of failing the call, so system
    // text that is not valid UTF-16 still converts.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::error_code win32ErrorCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_NOT_SAME_DEVICE:
            return std::make_error_code(std::errc::cross_device_link);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_DIR_NOT_EMPTY:
            return std::make_error_code(std::errc::directory_not_empty);
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        default:
            // Keeps the number with the category it belongs to, so that message() still gives the
            // system's text for it.
            return {static_cast<int>(error), std::system_category()};
    }
}

void throwWin32Error(const char* what, const std::filesystem::path& path, DWORD error) {
    // The error arrives as a plain value, so building the exception cannot overwrite it as it
    // could the thread's last error.
    throw std::filesystem::filesystem_error(what, path, win32ErrorCode(error));
}

}  // namespace quorvel
