/*
 * Reads, writes and deletes values under HKEY_CURRENT_USER, with keys and names given in UTF-8.
 * Text and binary values share one reading and one writing helper, which differ only in the value
 * type they are given. A value that does not exist is an empty optional when read and no error
 * when deleted; other failures throw std::system_error naming the operation, key and value.
 */
#include "src/core/platform/windows/win32_registry.hpp"

#include <stdexcept>
#include <system_error>

#include "src/core/platform/windows/win32_paths.hpp"

namespace quorvel {
namespace {

// The registry functions return their error instead of setting the thread's last error, so the
// status is passed in.
[[noreturn]] void fail(LSTATUS status, const std::string& operation, const std::string& key,
                       const std::string& name) {
    throw std::system_error(static_cast<int>(status), std::system_category(),
                            operation + " HKEY_CURRENT_USER\\" + key + " \"" + name + "\"");
}

bool isAbsent(LSTATUS status) {
    // A value of another type than the one asked for counts as absent, so callers see no value
    // rather than an exception.
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND ||
           status == ERROR_UNSUPPORTED_TYPE;
}

// The value's data, if it exists with a type the restriction (RRF_RT_*) allows.
std::optional<IRegistry::Bytes> readValue(const std::string& key, const std::string& name,
                                          DWORD restriction) {
    const std::wstring wideKey = wideFromUtf8(key);
    const std::wstring wideName = wideFromUtf8(name);
    while (true) {
        DWORD size = 0;
        // Without a buffer the call only reports the size needed. The value can change before the
        // second call, so that one's status is checked in full again.
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), restriction,
                                      nullptr, nullptr, &size);
        if (isAbsent(status)) {
            return std::nullopt;
        }
        if (status != ERROR_SUCCESS) {
            fail(status, "Reading", key, name);
        }
        IRegistry::Bytes data(size);
        status = RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), restriction, nullptr,
                              data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            continue;  // it grew between the two calls
        }
        if (isAbsent(status)) {
            return std::nullopt;
        }
        if (status != ERROR_SUCCESS) {
            fail(status, "Reading", key, name);
        }
        // The second call sets size to the bytes it really stored, which can be fewer than were
        // measured.
        data.resize(size);
        return data;
    }
}

void writeValue(const std::string& key, const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    HKEY handle = nullptr;
    // Opens the key, or creates it with its missing parents, so a first write needs no
    // preparation. Only the right to set values is requested.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wideFromUtf8(key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) {
        fail(status, "Opening", key, name);
    }
    status = RegSetValueExW(handle, wideFromUtf8(name).c_str(), 0, type, data, size);
    // Closed before the status is checked, so a failed write does not leak the key.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) {
        fail(status, "Writing", key, name);
    }
}

}  // namespace

std::optional<std::string> Win32Registry::readText(const std::string& key, const std::string& name) const {
    const auto data = readValue(key, name, RRF_RT_REG_SZ);
    if (!data) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const wchar_t*>(data->data());
    std::size_t count = data->size() / sizeof(wchar_t);
    // Stored text normally includes its terminator, and other programs may have written several or
    // none. The check of count comes first, so that empty data is never indexed.
    while (count > 0 && text[count - 1] == L'\0') {
        --count;
    }
    return utf8FromWide({text, count});
}

std::optional<IRegistry::Bytes> Win32Registry::readBytes(const std::string& key,
                                                         const std::string& name) const {
    return readValue(key, name, RRF_RT_REG_BINARY);
}

void Win32Registry::writeText(const std::string& key, const std::string& name, const std::string& value) {
    const std::wstring wide = wideFromUtf8(value);
    // The size is in bytes and includes the terminator, as REG_SZ expects: "abc" takes (3 + 1) * 2
    // = 8 bytes. Reading gives 4 characters back, and readText drops the last.
    writeValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
               static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void Win32Registry::writeBytes(const std::string& key, const std::string& name, const Bytes& value) {
    writeValue(key, name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

void Win32Registry::deleteValue(const std::string& key, const std::string& name) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, wideFromUtf8(key).c_str(), wideFromUtf8(name).c_str());
    // A missing value or key is already the wanted state, so deleting twice does no harm.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) {
        fail(status, "Deleting", key, name);
    }
}

}  // namespace quorvel
